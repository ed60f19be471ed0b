/*
 * Runs a loopback chat-completions server inside a test. The constructor binds a free port and
 * listens on its own thread. Every POST is recorded in seen_, checked against the bearer key, then
 * answered from the current Script as one JSON body or as a server-sent event stream. mutex_
 * guards script_, seen_ and ending_. The destructor sets ending_ and wakes hung requests before
 * stopping the server, so a hung request does not hold up shutdown.
 */
#include "scripted_chat_server.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace lumora::testing {

// Builds a non-streamed chat.completion body with one choice carrying the content as the
// assistant's message.
std::string completion_with(const std::string& content) {
  return nlohmann::json{{"id", "chatcmpl-test"},
                        {"object", "chat.completion"},
                        {"choices",
                         {{{"index", 0},
                           {"message", {{"role", "assistant"}, {"content", content}}},
                           {"finish_reason", "stop"}}}}}
      .dump();
}

std::string completion_event(const std::string& piece) {
  const nlohmann::json event = {
      {"object", "chat.completion.chunk"},
      {"choices", {{{"index", 0}, {"delta", {{"content", piece}}}, {"finish_reason", nullptr}}}}};
  // Each event is one "data:" line followed by a blank line, the framing of server-sent events.
  return "data: " + event.dump() + "\n\n";
}

ScriptedChatServer::ScriptedChatServer(std::string key, const std::string& certificate,
                                       const std::string& private_key)
    : key_(std::move(key)), scheme_(certificate.empty() ? "http" : "https") {
  if (certificate.empty()) {
    server_ = std::make_unique<httplib::Server>();
  } else {
    server_ = std::make_unique<httplib::SSLServer>(certificate.c_str(), private_key.c_str());
  }
  if (!server_->is_valid()) throw std::runtime_error("scripted chat server cannot start");
  server_->Post("/v1/chat/completions",
                [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
  // Binding before listening makes the port known for base_url; a result of zero or less means no
  // port was bound.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("scripted chat server cannot bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScriptedChatServer::~ScriptedChatServer() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  released_.notify_all();
  server_->stop();
  thread_.join();
}

void ScriptedChatServer::script(Script next) {
  std::lock_guard lock(mutex_);
  script_ = std::move(next);
}

std::string ScriptedChatServer::base_url() const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/v1";
}

std::vector<ScriptedChatServer::Seen> ScriptedChatServer::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

void ScriptedChatServer::answer(const httplib::Request& req, httplib::Response& res) {
  std::unique_lock lock(mutex_);
  // The body is parsed with exceptions off, so an invalid body is recorded as a discarded value
  // instead of throwing. Requests are recorded even when the key is wrong, so tests can see the
  // rejected ones too.
  seen_.push_back({req.path, req.get_header_value("Authorization"),
                   nlohmann::json::parse(req.body, nullptr, false)});
  if (req.get_header_value("Authorization") != "Bearer " + key_) {
    res.status = 401;
    res.set_content(R"({"error":{"message":"Incorrect API key provided"}})", "application/json");
    return;
  }
  // The script is copied so a later script() call does not change an answer already under way;
  // hang waits with the lock released until the destructor sets ending_.
  const Script script = script_;
  if (script.hang) released_.wait(lock, [this] { return ending_; });
  res.status = script.status;
  // pieces take precedence over raw_body, and raw_body over content.
  if (!script.pieces.empty()) return stream(script, res);
  res.set_content(script.raw_body.empty() ? completion_with(script.content) : script.raw_body,
                  "application/json");
}

}  // namespace lumora::testing

namespace lumora::testing {

void ScriptedChatServer::stream(const Script& script, httplib::Response& res) {
  // The script is captured by value because the provider runs after answer has returned.
  res.set_chunked_content_provider("text/event-stream", [this, script](size_t,
                                                                       httplib::DataSink& sink) {
    const auto send = [&](const std::string& text) {
      // A failed write means the reader closed the connection; it is recorded for stream_abandoned
      // and false ends the stream.
      if (sink.write(text.data(), text.size())) return true;
      abandoned_ = true;
      return false;
    };
    const std::string role =
        R"(data: {"object":"chat.completion.chunk","choices":[{"index":0,"delta":{"role":"assistant"}}]})";
    // A first event carrying only the role.
    if (!send(role + "\n\n")) return false;
    for (const auto& piece : script.pieces) {
      if (!send(completion_event(piece))) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // An endless stream is capped at 600 events 50 ms apart, about 30 s, and stops early once the
    // server is ending.
    for (int i = 0; script.endless && i < 600; ++i) {
      {
        std::lock_guard lock(mutex_);
        if (ending_) break;
      }
      if (!send(completion_event("嗯"))) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string finish =
        R"(data: {"object":"chat.completion.chunk","choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})";
    // The finishing event with finish_reason stop, then the [DONE] marker, before done() closes
    // the chunked body.
    if (!send(finish + "\n\ndata: [DONE]\n\n")) return false;
    sink.done();
    return true;
  });
}

}  // namespace lumora::testing
