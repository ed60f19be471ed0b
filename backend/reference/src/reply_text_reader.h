// Reads the reply text out of a model's answer while it is still being
// written: the answer is a JSON object whose "reply" string arrives in
// pieces split anywhere, even inside an escape. A model that writes plain
// prose instead is read as prose until a brace starts an object.
#pragma once

#include <string>

namespace lumora {

class ReplyTextReader {
 public:
  // Adds the next piece of the model's text; returns the reply text that
  // became readable with it (empty when none did).
  std::string add(const std::string& piece);
  const std::string& content() const { return content_; }

 private:
  enum class State { Start, Prose, SeekingReply, InReply, Done };

  void seek_reply();
  // Decodes the reply string from `at_` as far as the text allows.
  void read_reply(std::string& out);

  State state_ = State::Start;
  std::string content_;
  size_t at_ = 0;  // next byte of `content_` to look at
};

}  // namespace lumora
