// A small chat model server for tests: speaks the OpenAI-compatible
// /chat/completions protocol on a loopback port and answers as scripted.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace lumora::testing {

class ScriptedChatServer {
 public:
  struct Script {
    std::string content;    // the model's message text
    int status = 200;
    bool hang = false;      // never answer (until the server ends)
    std::string raw_body;   // sent as the whole body instead, when set
  };
  struct Seen {
    std::string path;
    std::string authorization;
    nlohmann::json body;
  };

  // Requests whose Authorization is not "Bearer <key>" get 401.
  explicit ScriptedChatServer(std::string key);
  ~ScriptedChatServer();
  ScriptedChatServer(const ScriptedChatServer&) = delete;
  ScriptedChatServer& operator=(const ScriptedChatServer&) = delete;

  void script(Script next);
  std::string base_url() const;  // "http://127.0.0.1:<port>/v1"
  std::vector<Seen> seen() const;

 private:
  void answer(const httplib::Request& req, httplib::Response& res);

  std::string key_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool ending_ = false;
  Script script_;
  std::vector<Seen> seen_;
};

// A chat completion answer carrying `content` as the model's message.
std::string completion_with(const std::string& content);

}  // namespace lumora::testing
