// A small stand-in for an OpenAI-compatible images API, for tests: answers
// POST /v1/images/edits (multipart image + prompt) on a loopback port with
// the received picture turned to its negative, as base64 or as a link, or
// with a scripted failure.
#pragma once

#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumora::testing {

class ImagesApiStandIn {
 public:
  enum class Answer { Base64, Link, Status, NotAPicture };
  struct Script {
    Answer answer = Answer::Base64;
    int status = 200;
    std::string body;  // the body of a scripted status
  };
  struct Seen {
    std::string authorization;
    std::string prompt;
    std::string model;
    std::string image;  // the picture's bytes
  };

  // Requests whose Authorization is not "Bearer <key>" get 401.
  explicit ImagesApiStandIn(std::string key);
  ~ImagesApiStandIn();
  ImagesApiStandIn(const ImagesApiStandIn&) = delete;
  ImagesApiStandIn& operator=(const ImagesApiStandIn&) = delete;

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
  Script script_;
  std::vector<Seen> seen_;
  std::string linked_;  // the picture offered at /files/picture.jpg
};

}  // namespace lumora::testing
