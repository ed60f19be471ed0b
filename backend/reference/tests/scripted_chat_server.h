// A small chat model server for tests: speaks the OpenAI-compatible
// /chat/completions protocol, over http or https, on a loopback port and
// answers as scripted, in one piece or as a stream of pieces.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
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
    // When set, the message is streamed as server-sent events in these pieces.
    std::vector<std::string> pieces;
    // After the pieces, the stream goes on ("嗯" every 50 ms) until its reader leaves.
    bool endless = false;
  };
  struct Seen {
    std::string path;
    std::string authorization;
    nlohmann::json body;
  };

  // Requests whose Authorization is not "Bearer <key>" get 401. With a
  // certificate and key file, the server speaks https.
  explicit ScriptedChatServer(std::string key, const std::string& certificate = {},
                              const std::string& private_key = {});
  ~ScriptedChatServer();
  ScriptedChatServer(const ScriptedChatServer&) = delete;
  ScriptedChatServer& operator=(const ScriptedChatServer&) = delete;

  void script(Script next);
  std::string base_url() const;  // "http(s)://127.0.0.1:<port>/v1"
  std::vector<Seen> seen() const;
  // A stream's reader went away before its end.
  bool stream_abandoned() const { return abandoned_; }

 private:
  void answer(const httplib::Request& req, httplib::Response& res);
  void stream(const Script& script, httplib::Response& res);

  std::string key_;
  std::string scheme_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool ending_ = false;
  Script script_;
  std::vector<Seen> seen_;
  std::atomic<bool> abandoned_ = false;
};

// A chat completion answer carrying `content` as the model's message.
std::string completion_with(const std::string& content);
// One event of a streamed completion carrying `piece` of the message.
std::string completion_event(const std::string& piece);

}  // namespace lumora::testing
