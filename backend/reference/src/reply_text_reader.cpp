/*
 * Feeds a growing copy of the model's text through a small state machine: Start decides between
 * prose and an object, SeekingReply finds the "reply" key, InReply decodes the string and Done
 * ignores the rest. at_ marks how far content_ has been used, so each add resumes where the
 * previous one stopped, and an incomplete escape or key is read again once more text arrives.
 */
#include "reply_text_reader.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "utf8.h"

namespace lumora {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t skip_spaces(const std::string& text, size_t at) {
  while (at < text.size() && is_space(text[at])) ++at;
  return at;
}

std::optional<unsigned> hex4(const std::string& text, size_t at) {
  // Fewer than four characters left means waiting for more; a character that is not a hex digit
  // yields U+FFFD instead.
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) return 0xFFFD;
    value = value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                      : (std::tolower(c) - 'a' + 10));
  }
  return value;
}

char simple_escape(char c) {
  switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'b': return '\b';
    case 'f': return '\f';
    default: return c;  // '"', '\\', '/' and anything a model invents
  }
}

}  // namespace

std::string ReplyTextReader::add(const std::string& piece) {
  content_ += piece;
  std::string out;
  if (state_ == State::Start) {
    const size_t first = skip_spaces(content_, 0);
    // Only whitespace so far: the state stays Start, and the scan restarts from byte 0 next time.
    if (first == content_.size()) return out;
    // "{" or a code fence: an object follows; anything else is prose.
    state_ = content_[first] == '{' || content_[first] == '`' ? State::SeekingReply : State::Prose;
    at_ = first;
  }
  if (state_ == State::Prose) {
    const size_t brace = content_.find('{', at_);
    // Prose is returned up to the first brace; after that the reader is Done, and later pieces
    // return nothing.
    out = content_.substr(at_, brace == std::string::npos ? std::string::npos : brace - at_);
    at_ = brace == std::string::npos ? content_.size() : brace;
    if (brace != std::string::npos) state_ = State::Done;
    return out;
  }
  if (state_ == State::SeekingReply) seek_reply();
  if (state_ == State::InReply) read_reply(out);
  return out;
}

void ReplyTextReader::seek_reply() {
  static const std::string kKey = "\"reply\"";
  for (;;) {
    const size_t key = content_.find(kKey, at_);
    if (key == std::string::npos) {
      // the tail may be the start of the key
      if (content_.size() >= kKey.size()) at_ = std::max(at_, content_.size() - kKey.size() + 1);
      return;
    }
    size_t next = skip_spaces(content_, key + kKey.size());
    const bool colon = next < content_.size() && content_[next] == ':';
    if (colon) next = skip_spaces(content_, next + 1);
    if (next == content_.size()) {
      at_ = key;  // wait for the rest of "reply": "
      return;
    }
    if (colon && content_[next] == '"') {
      at_ = next + 1;
      state_ = State::InReply;
      return;
    }
    at_ = key + 1;  // "reply" as a value, or a reply that is no string
  }
}

void ReplyTextReader::read_reply(std::string& out) {
  while (at_ < content_.size()) {
    const char c = content_[at_];
    if (c == '"') {
      state_ = State::Done;
      return;
    }
    if (c != '\\') {
      out += c;
      ++at_;
      continue;
    }
    // A backslash at the very end waits for the next piece rather than guessing the escape.
    if (at_ + 1 >= content_.size()) return;
    const char kind = content_[at_ + 1];
    if (kind != 'u') {
      out += simple_escape(kind);
      at_ += 2;
      continue;
    }
    const auto code = hex4(content_, at_ + 2);
    if (!code) return;
    if (*code >= 0xD800 && *code < 0xDC00) {
      // a high surrogate needs its low half, "\uDC00"-"\uDFFF", six bytes on
      if (at_ + 8 > content_.size()) return;
      const auto low = content_.compare(at_ + 6, 2, "\\u") == 0 ? hex4(content_, at_ + 8)
                                                                 : std::optional<unsigned>(0);
      if (!low) return;
      if (*low >= 0xDC00 && *low < 0xE000) {
        append_utf8(out, 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00));
        at_ += 12;
        continue;
      }
      // A high half that is not followed by a low one becomes U+FFFD, and only its own six bytes
      // are consumed.
      append_utf8(out, 0xFFFD);
      at_ += 6;
      continue;
    }
    // A lone low surrogate is also replaced by U+FFFD.
    append_utf8(out, *code >= 0xDC00 && *code < 0xE000 ? 0xFFFD : *code);
    at_ += 6;
  }
}

}  // namespace lumora
