// /assist and /report through the running service: off by default, the
// built-in guide, the chat model connector with its key from the
// environment, its answer streamed from an https model to the page and
// stopped when the page leaves, tickets that keep their numbers across a
// restart.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "http_support.h"
#include "scripted_chat_server.h"
#include "service_process.h"
#include "test_certificate.h"

namespace lumora {
namespace {

using nlohmann::json;
using testing::ScriptedChatServer;
using testing::ServiceProcess;
using testing::has_chinese_detail;
using testing::parse;

// Test density with the built-in guide, which needs no model server.
const std::vector<std::string> kBuiltin = {"--density", "test", "--assist", "builtin"};

// The smallest body the service accepts: one user question with a studio context.
json question(const std::string& text) {
  return {{"messages", {{{"role", "user"}, {"content", text}}}},
          {"context", {{"page", "studio"}, {"errors", json::array()}, {"online", true}}}};
}

// Each call opens its own client, so the helper works on any running service.
httplib::Result post(ServiceProcess& service, const char* path, const std::string& body) {
  auto cli = service.client();
  return cli.Post(path, body, "application/json");
}

// Without --assist, health reports it off, and both endpoints answer 501 with a Chinese detail.
TEST(AssistHttp, IsOffByDefault) {
  ServiceProcess service;
  auto cli = service.client();
  EXPECT_EQ(parse(cli.Get("/healthz"))["assist"], false);
  for (const char* path : {"/assist", "/report"}) {
    const auto res = post(service, path, question("你好").dump());
    EXPECT_EQ(res->status, 501);
    EXPECT_TRUE(has_chinese_detail(res));
  }
}

TEST(AssistHttp, TheBuiltInGuideAnswersWithRepairs) {
  ServiceProcess service(kBuiltin);
  auto cli = service.client();
  const json health = parse(cli.Get("/healthz"));
  EXPECT_EQ(health["assist"], true);
  EXPECT_EQ(health["assist_vision"], false);

  // This known page error text is answered with the refresh_scene repair; the built-in guide cites
  // no sources and names itself in the reply.
  const auto res = post(service, "/assist", question("页面提示：「场景下载连接中断，请检查网络后重试。」").dump());
  ASSERT_EQ(res->status, 200);
  const json answer = parse(res);
  EXPECT_EQ(answer["actions"], json::array({{{"type", "repair"}, {"fix", "refresh_scene"}}}));
  EXPECT_EQ(answer["sources"], json::array());
  EXPECT_NE(answer["reply"].get<std::string>().find("内置向导"), std::string::npos);

  // A body that is not JSON and one whose messages are not a list both get 400.
  for (const std::string bad : {"不是 JSON", R"({"messages": "你好"})"}) {
    const auto refused = post(service, "/assist", bad);
    EXPECT_EQ(refused->status, 400);
    EXPECT_TRUE(has_chinese_detail(refused));
  }
}

TEST(AssistHttp, TakesABodyOfTheLargestSizeThePageSends) {
  ServiceProcess service(kBuiltin);
  json body = question("请看看我附上的图片，帮我解释画面内容。");
  // Two pictures at the page's encoding limit and a full page reading.
  const std::string picture = "data:image/jpeg;base64,/9j/" + std::string(1398000 - 27, 'A');
  body["screen"] = picture;
  body["page_image"] = picture;
  body["context"]["page_text"] = std::string(16000, 'x');
  const auto res = post(service, "/assist", body.dump());
  ASSERT_EQ(res->status, 200);
  // The built-in guide cannot see pictures and says so in its reply.
  EXPECT_NE(parse(res)["reply"].get<std::string>().find("看不到图片内容"), std::string::npos);
}

TEST(AssistHttp, TicketsKeepTheirNumbersAcrossARestart) {
  const auto data = testing::fresh_temp_dir("lumora-assist-http-");
  const std::string ticket = json{{"title", "打不开"}, {"user_note", "作品打不开"}}.dump();
  {
    ServiceProcess service(kBuiltin, data);
    // Numbers count up from 1 within one data folder.
    EXPECT_EQ(parse(post(service, "/report", ticket))["ticket"], 1);
    EXPECT_EQ(parse(post(service, "/report", ticket))["ticket"], 2);
    // A 70000-character title is over the size limit and gets 413 instead of a ticket number.
    const auto oversized = post(service, "/report", json{{"title", std::string(70000, 'a')}}.dump());
    EXPECT_EQ(oversized->status, 413);
    EXPECT_TRUE(has_chinese_detail(oversized));
  }
  ServiceProcess restarted(kBuiltin, data);
  // The restarted service continues from the highest number already on disk, and the file name is
  // the number padded to six digits.
  EXPECT_EQ(parse(post(restarted, "/report", ticket))["ticket"], 3);
  EXPECT_TRUE(std::filesystem::exists(data / "tickets" / "000003.json"));
  std::filesystem::remove_all(data);
}

TEST(AssistHttp, TheConnectorTakesItsKeyFromTheEnvironment) {
  const std::string key = "sk-from-environment-0123456789";
  ScriptedChatServer model(key);
  model.script({.content = R"({"reply": "去作品库看看", "mood": "happy",
                              "actions": [{"type": "navigate", "page": "gallery"}]})"});
  ::setenv("LUMORA_ASSIST_KEY", key.c_str(), 1);
  ServiceProcess service({"--density", "test", "--assist", "openai", "--assist-url", model.base_url(),
                          "--assist-model", "test-model"});
  ::unsetenv("LUMORA_ASSIST_KEY");
  auto cli = service.client();
  EXPECT_EQ(parse(cli.Get("/healthz"))["assist"], true);

  const json answer = parse(post(service, "/assist", question("我的作品在哪").dump()));
  EXPECT_EQ(answer["reply"], "去作品库看看");
  EXPECT_EQ(answer["actions"], json::array({{{"type", "navigate"}, {"page", "gallery"}}}));
  ASSERT_EQ(model.seen().size(), 1u);
  EXPECT_EQ(model.seen()[0].authorization, "Bearer " + key);

  // The next answer is an unfinished object, which the service reports as 502 with this detail.
  model.script({.content = "{\"reply\": \"坏掉的"});
  const auto refused = post(service, "/assist", question("再说一次").dump());
  EXPECT_EQ(refused->status, 502);
  EXPECT_EQ(parse(refused)["detail"], "对话模型的回答无法识别，请重试。");
}

// The events of a streamed answer, read as the page reads them; after
// `keep` events the reader leaves.
std::vector<json> answer_events(ServiceProcess& service, const json& question,
                                size_t keep = SIZE_MAX) {
  auto cli = service.client();
  httplib::Request req;
  req.method = "POST";
  req.path = "/assist";
  req.headers = {{"Accept", "text/event-stream"}, {"Content-Type", "application/json"}};
  req.body = question.dump();
  std::vector<json> events;
  std::string pending;
  // Chunks may split or join events, so text is buffered in pending until a blank line ends an
  // event. Each event must start with "data: ", and its JSON follows those six characters.
  // Returning false aborts the download, which is how the page leaving is imitated.
  req.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
    pending.append(data, size);
    for (size_t end; (end = pending.find("\n\n")) != std::string::npos; pending.erase(0, end + 2)) {
      EXPECT_TRUE(pending.starts_with("data: ")) << pending;
      events.push_back(json::parse(pending.substr(6, end - 6)));
      if (events.size() >= keep) return false;
    }
    return true;
  };
  cli.send(req);
  return events;
}

std::string delta_text(const std::vector<json>& events) {
  // Joins only the delta events, which stream the reply text; the final answer event is skipped.
  std::string text;
  for (const auto& event : events) {
    if (event.contains("delta")) text += event["delta"].get<std::string>();
  }
  return text;
}

// An https model with a certificate of its own; services started meanwhile
// take its key from the environment.
struct HttpsModel {
  const std::string key = "sk-streamed-0123456789";
  // certificate is declared before model so it exists when model is built from its files.
  testing::TestCertificate certificate;
  ScriptedChatServer model{key, certificate.certificate(), certificate.key()};

  // The key stays in the environment for the object's whole life, so every service started in the
  // test can read it.
  HttpsModel() { ::setenv("LUMORA_ASSIST_KEY", key.c_str(), 1); }
  ~HttpsModel() { ::unsetenv("LUMORA_ASSIST_KEY"); }

  std::vector<std::string> service_flags(bool trusted) const {
    std::vector<std::string> flags = {"--density", "test", "--assist", "openai", "--assist-url",
                                      model.base_url(), "--assist-model", "test-model"};
    // Without the CA file, the service has no way to verify the model's own certificate.
    if (trusted) flags.insert(flags.end(), {"--assist-ca-file", certificate.certificate()});
    return flags;
  }
};

TEST(AssistHttp, StreamsTheAnswerOfAnHttpsModelToThePage) {
  HttpsModel https;
  // The pieces split the JSON mid-string. The deltas must join into the reply text alone, and the
  // last event must carry the checked answer.
  https.model.script({.pieces = {"{\"reply\": \"去", "作品库", "看看\", \"mood\": \"happy\", ",
                                 "\"actions\": [{\"type\": \"navigate\", \"page\": \"gallery\"}]}"}});
  {
    ServiceProcess service(https.service_flags(true));
    const auto events = answer_events(service, question("我的作品在哪"));
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(delta_text(events), "去作品库看看");
    const json& last = events.back();
    ASSERT_TRUE(last.contains("answer")) << last;
    EXPECT_EQ(last["answer"]["reply"], "去作品库看看");
    EXPECT_EQ(last["answer"]["actions"], json::array({{{"type", "navigate"}, {"page", "gallery"}}}));
    // a caller that does not ask for a stream gets the answer in one piece
    EXPECT_EQ(parse(post(service, "/assist", question("再说一次").dump()))["reply"], "去作品库看看");
  }
  // A service that does not trust the certificate streams a single error event carrying status
  // 502.
  ServiceProcess untrusting(https.service_flags(false));
  const auto events = answer_events(untrusting, question("我的作品在哪"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (json{{"error", "对话模型服务的证书无法验证，请检查助手设置里的地址。"}, {"status", 502}}));
}

TEST(AssistHttp, APageThatLeavesStopsTheModelsAnswer) {
  HttpsModel https;
  // The model never finishes its answer, so only the reader leaving can end it.
  https.model.script({.pieces = {"{\"reply\": \"我想想"}, .endless = true});
  ServiceProcess service(https.service_flags(true));
  EXPECT_EQ(answer_events(service, question("讲个长故事"), 2).size(), 2u);
  // Polls for up to 200 × 50 ms, that is 10 s, for the model server to see its stream dropped.
  for (int i = 0; i < 200 && !https.model.stream_abandoned(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(https.model.stream_abandoned());
}

TEST(AssistHttp, AConnectorWithoutAddressDoesNotStart) {
  // The openai connector without --assist-url makes the service fail to start, which
  // ServiceProcess reports by throwing.
  EXPECT_THROW(ServiceProcess({"--assist", "openai", "--assist-model", "m"}), std::runtime_error);
}

}  // namespace
}  // namespace lumora
