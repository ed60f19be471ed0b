// The chat model connector against a scripted model server of ours: a
// normal answer, a streamed one and its reader going away, https with a
// trusted and an untrusted certificate, a malformed answer, a timeout, a
// refused key.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "chat_connector.h"
#include "scripted_chat_server.h"
#include "test_certificate.h"

namespace lumora {
namespace {

using nlohmann::json;
using testing::ScriptedChatServer;
using testing::TestCertificate;

// The key the scripted server accepts; requests must carry it after Bearer, and the refused-key
// test sends a different one.
const char* const kKey = "sk-test-0123456789abcdef";

// Connector-mode options aimed at the scripted server, with a 30-second timeout unless a test
// shortens it.
AssistOptions options_for(const ScriptedChatServer& server, std::string key, int timeout = 30) {
  AssistOptions options;
  options.mode = AssistMode::Connector;
  options.base_url = server.base_url();
  options.model = "test-model";
  options.key = std::move(key);
  options.timeout_seconds = timeout;
  return options;
}

// The question is the third message, after one greeting exchange. The page, one page error and a
// one-control list are added so the system prompt can be checked for them.
AssistRequest question(const std::string& text) {
  AssistRequest request;
  request.messages = {{"user", "你好"}, {"assistant", "你好呀"}, {"user", text}};
  request.context.page = "create";
  request.context.errors = {"无法连接后端，请检查网络后重试。"};
  request.context.page_text = "【可操作控件】\n[c4] 按钮「算力设置」";
  return request;
}

// Flags a non-refusal as a failure, then returns an empty Refusal instead of calling std::get,
// which would throw and end the test early.
Refusal refusal_of(const AssistOutcome& outcome) {
  EXPECT_TRUE(std::holds_alternative<Refusal>(outcome));
  return std::holds_alternative<Refusal>(outcome) ? std::get<Refusal>(outcome) : Refusal{};
}

TEST(ChatConnector, SendsPageAndConversationAndReadsTheAnswer) {
  ScriptedChatServer server(kKey);
  server.script({.content = R"({"reply": "地址在这里", "mood": "happy",
      "actions": [{"type": "highlight", "ref": "c4"}, {"type": "navigate", "page": "nowhere"}],
      "sources": []})"});
  const auto outcome = ChatConnector(options_for(server, kKey)).ask(question("服务地址在哪？"));
  ASSERT_TRUE(std::holds_alternative<AssistReply>(outcome));
  const auto& reply = std::get<AssistReply>(outcome);
  EXPECT_EQ(reply.reply, "地址在这里");
  EXPECT_EQ(reply.mood, "happy");
  // The navigate to "nowhere" is dropped, while the highlight on c4, a ref in the page reading, is
  // kept.
  EXPECT_EQ(reply.actions, json::array({{{"type", "highlight"}, {"ref", "c4"}}}));

  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/v1/chat/completions");
  EXPECT_EQ(seen[0].authorization, std::string("Bearer ") + kKey);
  const json& body = seen[0].body;
  EXPECT_EQ(body["model"], "test-model");
  // The system prompt comes first, then the three conversation messages unchanged and in order.
  ASSERT_EQ(body["messages"].size(), 4u);
  EXPECT_EQ(body["messages"][0]["role"], "system");
  const std::string system = body["messages"][0]["content"];
  // The system prompt must hold the control list, the page error, the page name with its label,
  // and the "reply" field of the JSON answer format.
  for (const char* part : {"[c4] 按钮「算力设置」", "无法连接后端", "create（创作）", "\"reply\""}) {
    EXPECT_NE(system.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(body["messages"][1], (json{{"role", "user"}, {"content", "你好"}}));
  EXPECT_EQ(body["messages"][3], (json{{"role", "user"}, {"content", "服务地址在哪？"}}));
}

// The connector's answer, with the reply pieces its listener was given.
std::pair<AssistOutcome, std::vector<std::string>> ask_streamed(const AssistOptions& options) {
  std::vector<std::string> pieces;
  // Returning true keeps the stream going; every piece the listener is handed is kept in order.
  auto outcome = ChatConnector(options).ask(question("服务地址在哪？"), [&](const std::string& piece) {
    pieces.push_back(piece);
    return true;
  });
  return {std::move(outcome), std::move(pieces)};
}

// The answer JSON arrives in four chunks that split the reply string mid-value and across an
// escaped newline, followed by mood and actions.
const ScriptedChatServer::Script kStreamed = {
    .pieces = {"{\"reply\": \"地址", "在这里\\n看", "右上角\", \"mood\": \"happy\", ",
               "\"actions\": [{\"type\": \"highlight\", \"ref\": \"c4\"}]}"}};

TEST(ChatConnector, PassesTheReplyOnAsTheModelWritesIt) {
  ScriptedChatServer server(kKey);
  server.script(kStreamed);
  const auto [outcome, pieces] = ask_streamed(options_for(server, kKey));
  ASSERT_TRUE(std::holds_alternative<AssistReply>(outcome));
  const auto& reply = std::get<AssistReply>(outcome);
  EXPECT_EQ(reply.reply, "地址在这里\n看右上角");
  EXPECT_EQ(reply.actions, json::array({{{"type", "highlight"}, {"ref", "c4"}}}));
  // The listener gets only reply text, decoded: the escaped \n arrives as a real newline, and
  // keys, mood and actions are never passed on.
  EXPECT_EQ(pieces, (std::vector<std::string>{"地址", "在这里\n看", "右上角"}));
  EXPECT_EQ(server.seen().at(0).body["stream"], true);
}

TEST(ChatConnector, StopsTheModelWhenTheReaderLeaves) {
  ScriptedChatServer server(kKey);
  server.script({.pieces = {"{\"reply\": \"我想想"}, .endless = true});
  int heard = 0;
  const auto outcome = ChatConnector(options_for(server, kKey)).ask(question("在吗"), [&](const std::string&) {
    // The listener answers true twice and false on its third call (1<3, 2<3, 3<3), which stops the
    // connector.
    return ++heard < 3;
  });
  EXPECT_EQ(refusal_of(outcome).status, kAbandonedStatus);
  EXPECT_EQ(heard, 3);
  // The server may notice the dropped connection later, so this polls for up to 200 × 50 ms, ten
  // seconds.
  for (int i = 0; i < 200 && !server.stream_abandoned(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(server.stream_abandoned());
}

TEST(ChatConnector, SpeaksHttpsAndTrustsOnlyTheGivenCertificates) {
  const TestCertificate certificate;
  // Given a certificate and key, the scripted server serves https.
  ScriptedChatServer server(kKey, certificate.certificate(), certificate.key());
  server.script(kStreamed);
  ASSERT_TRUE(server.base_url().starts_with("https://"));
  AssistOptions trusting = options_for(server, kKey);
  // ca_file makes the test certificate trusted; the second call below sends none and is refused
  // before the listener hears anything.
  trusting.ca_file = certificate.certificate();
  const auto [outcome, pieces] = ask_streamed(trusting);
  ASSERT_TRUE(std::holds_alternative<AssistReply>(outcome));
  EXPECT_EQ(std::get<AssistReply>(outcome).reply, "地址在这里\n看右上角");
  EXPECT_EQ(pieces.size(), 3u);

  const auto [untrusted, none] = ask_streamed(options_for(server, kKey));
  EXPECT_EQ(refusal_of(untrusted).detail, "对话模型服务的证书无法验证，请检查助手设置里的地址。");
  EXPECT_TRUE(none.empty());
}

TEST(ChatConnector, RepairsAnAnswerInACodeFence) {
  ScriptedChatServer server(kKey);
  // The answer is wrapped in a json code fence; the connector must still read the object inside.
  server.script({.content = "```json\n{\"reply\": \"好的\", \"mood\": \"think\"}\n```"});
  const auto outcome = ChatConnector(options_for(server, kKey)).ask(question("在吗"));
  ASSERT_TRUE(std::holds_alternative<AssistReply>(outcome));
  EXPECT_EQ(std::get<AssistReply>(outcome).reply, "好的");
}

TEST(ChatConnector, RefusesMalformedAnswersInChinese) {
  ScriptedChatServer server(kKey);
  // All three cases end with the same 502 and detail: a reply object cut off, a completion body
  // without choices, and a body that is not JSON.
  const std::vector<std::pair<const char*, ScriptedChatServer::Script>> scripts = {
      {"a broken object", {.content = "{\"reply\": \"没写完"}},
      {"no choices", {.raw_body = R"({"object": "chat.completion"})"}},
      {"not JSON", {.raw_body = "<html>gateway</html>"}},
  };
  for (const auto& [name, script] : scripts) {
    SCOPED_TRACE(name);
    // The same server is re-scripted each round, so each ask sees only that round's script.
    server.script(script);
    const Refusal refusal = refusal_of(ChatConnector(options_for(server, kKey)).ask(question("在吗")));
    EXPECT_EQ(refusal.status, 502);
    EXPECT_EQ(refusal.detail, "对话模型的回答无法识别，请重试。");
  }
}

TEST(ChatConnector, ARefusedKeyIsNamedButNeverRepeated) {
  ScriptedChatServer server(kKey);
  server.script({.content = R"({"reply": "不会到这里"})"});
  const std::string wrong_key = "sk-wrong-key-9876543210";
  const Refusal refusal = refusal_of(ChatConnector(options_for(server, wrong_key)).ask(question("在吗")));
  EXPECT_EQ(refusal.status, 502);
  EXPECT_EQ(refusal.detail, "对话模型服务拒绝了访问密钥，请检查助手设置里的密钥。");
  // Not even the sk- prefix of the key may appear in the detail.
  EXPECT_EQ(refusal.detail.find("sk-"), std::string::npos);
}

TEST(ChatConnector, AModelThatNeverAnswersTimesOut) {
  ScriptedChatServer server(kKey);
  server.script({.hang = true});
  const Refusal refusal =
      refusal_of(ChatConnector(options_for(server, kKey, 1)).ask(question("在吗")));
  EXPECT_EQ(refusal.status, 504);
  EXPECT_EQ(refusal.detail, "对话模型没有在限定时间内回答，请稍后重试。");
}

TEST(ChatConnector, ServerFailuresGetTheirOwnDetails) {
  ScriptedChatServer server(kKey);
  server.script({.status = 429, .raw_body = "{}"});
  EXPECT_EQ(refusal_of(ChatConnector(options_for(server, kKey)).ask(question("在吗"))).detail,
            "对话模型服务当前繁忙，请稍后重试。");
  server.script({.status = 500, .raw_body = "{}"});
  EXPECT_EQ(refusal_of(ChatConnector(options_for(server, kKey)).ask(question("在吗"))).detail,
            "对话模型服务出错（500），请稍后重试。");
  AssistOptions nowhere = options_for(server, kKey);
  // Port 1 on the local host serves as an address where nothing listens, giving the
  // connect-failure detail.
  nowhere.base_url = "http://127.0.0.1:1/v1";
  EXPECT_EQ(refusal_of(ChatConnector(nowhere).ask(question("在吗"))).detail,
            "无法连接对话模型服务，请检查助手设置里的地址。");
}

}  // namespace
}  // namespace lumora
