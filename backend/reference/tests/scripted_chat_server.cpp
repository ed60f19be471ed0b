#include "scripted_chat_server.h"

#include <chrono>
#include <stdexcept>

namespace lumora::testing {

std::string completion_with(const std::string& content) {
  return nlohmann::json{{"id", "chatcmpl-test"},
                        {"object", "chat.completion"},
                        {"choices",
                         {{{"index", 0},
                           {"message", {{"role", "assistant"}, {"content", content}}},
                           {"finish_reason", "stop"}}}}}
      .dump();
}

ScriptedChatServer::ScriptedChatServer(std::string key) : key_(std::move(key)) {
  server_.Post("/v1/chat/completions",
               [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("scripted chat server cannot bind");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScriptedChatServer::~ScriptedChatServer() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  released_.notify_all();
  server_.stop();
  thread_.join();
}

void ScriptedChatServer::script(Script next) {
  std::lock_guard lock(mutex_);
  script_ = std::move(next);
}

std::string ScriptedChatServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/v1";
}

std::vector<ScriptedChatServer::Seen> ScriptedChatServer::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

void ScriptedChatServer::answer(const httplib::Request& req, httplib::Response& res) {
  std::unique_lock lock(mutex_);
  seen_.push_back({req.path, req.get_header_value("Authorization"),
                   nlohmann::json::parse(req.body, nullptr, false)});
  if (req.get_header_value("Authorization") != "Bearer " + key_) {
    res.status = 401;
    res.set_content(R"({"error":{"message":"Incorrect API key provided"}})", "application/json");
    return;
  }
  const Script script = script_;
  if (script.hang) released_.wait(lock, [this] { return ending_; });
  res.status = script.status;
  res.set_content(script.raw_body.empty() ? completion_with(script.content) : script.raw_body,
                  "application/json");
}

}  // namespace lumora::testing
