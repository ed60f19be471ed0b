/*
 * Sends a conversation to a chat model's /chat/completions endpoint and turns the answer into an
 * AssistReply, or into a Refusal that carries an HTTP status and a message. ask builds the body
 * with chat_completion_body and sends it. A CompletionReader receives the response head and then
 * each chunk of bytes. When the answer is a stream, the reader splits it into server-sent event
 * lines and passes each delta piece through a ReplyTextReader to the listener; any other answer is
 * buffered whole. After the call, ask checks abandonment, the deadline, transport failure and the
 * upstream status, in that order, and only then parses the message text with
 * reply_from_model_text.
 */
#include "chat_connector.h"

#include <httplib.h>

#include <chrono>

#include "assist_prompt.h"
#include "reply_text_reader.h"

namespace lumora {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// User-facing texts for each kind of Refusal; the status code that goes with each is chosen in
// refusal_for_status, refusal_for_failure and ask.
const char* const kTimedOut = "对话模型没有在限定时间内回答，请稍后重试。";
const char* const kUnreachable = "无法连接对话模型服务，请检查助手设置里的地址。";
const char* const kUntrusted = "对话模型服务的证书无法验证，请检查助手设置里的地址。";
const char* const kKeyRefused = "对话模型服务拒绝了访问密钥，请检查助手设置里的密钥。";
const char* const kBusy = "对话模型服务当前繁忙，请稍后重试。";
const char* const kUnreadable = "对话模型的回答无法识别，请重试。";

// Used for any non-2xx upstream status that has no more specific text; the number is embedded in
// the message.
std::string failed_status(int status) {
  return "对话模型服务出错（" + std::to_string(status) + "），请稍后重试。";
}

// The first balanced {…} in `text`, skipping braces inside strings.
std::optional<std::string> first_object(const std::string& text) {
  // Scanning starts at the first brace anywhere, so prose before the object is skipped; for
  // example, `Sure: {"reply":"a}b"} ok` yields `{"reply":"a}b"}`, because the brace inside the
  // string is ignored.
  const size_t start = text.find('{');
  if (start == std::string::npos) return std::nullopt;
  int depth = 0;
  bool in_string = false, escaped = false;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // A backslash escapes only the next character, so `\"` inside a string does not end it.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      // Depth falls back to zero only at the brace that matches the first one.
      return text.substr(start, i - start + 1);
    }
  }
  // An unbalanced text, such as a truncated object, yields nothing, and reply_from_model_text then
  // refuses it as broken.
  return std::nullopt;
}

// choices[0] of a completion or of a stream event, when it is an object.
const json* first_choice(const json& body) {
  // json::parse with exceptions off returns a discarded value on bad input; that value is not an
  // object, so unparsable text also ends here.
  if (!body.is_object()) return nullptr;
  const auto choices = body.find("choices");
  if (choices == body.end() || !choices->is_array() || choices->empty()) return nullptr;
  return (*choices)[0].is_object() ? &(*choices)[0] : nullptr;
}

// The string at `choices[0].<field>.content`, if there is one.
const json* choice_content(const json& body, const char* field) {
  const json* choice = first_choice(body);
  if (!choice) return nullptr;
  const auto part = choice->find(field);
  if (part == choice->end() || !part->is_object()) return nullptr;
  const auto content = part->find("content");
  return content != part->end() && content->is_string() ? &*content : nullptr;
}

// A stream event whose choice says why the message ended.
bool finished(const json& event) {
  const json* choice = first_choice(event);
  if (!choice) return false;
  const auto reason = choice->find("finish_reason");
  // Any string reason counts, and its value is not examined.
  return reason != choice->end() && reason->is_string();
}

// One answer of the model as it arrives: a stream of server-sent events
// ("data: {json}" lines, each with a piece of the message in
// choices[0].delta.content, closed by "data: [DONE]"), or a whole completion.
class CompletionReader {
 public:
  // The listener is held by reference; in ask it is the caller's argument, which outlives the
  // blocking send.
  CompletionReader(const ReplyListener& listener, Clock::time_point deadline)
      : listener_(listener), deadline_(deadline) {}

  bool on_head(const httplib::Response& response) {
    // Only 2xx answers are read as streams; an error body is buffered whole even if it is labelled
    // as an event stream.
    ok_ = response.status >= 200 && response.status < 300;
    streamed_ = response.get_header_value("Content-Type").starts_with("text/event-stream");
    return true;
  }

  bool on_bytes(const char* data, size_t size) {
    // The deadline is checked only when bytes arrive; returning false makes httplib cancel the
    // transfer.
    if (Clock::now() > deadline_) {
      timed_out_ = true;
      return false;
    }
    if (!ok_ || !streamed_) {
      body_.append(data, size);
      // A body larger than 4 MiB cancels the transfer, which ask then reports as unreadable.
      return body_.size() <= kMaxBody;
    }
    pending_.append(data, size);
    // A line can arrive split across chunks, so only text up to a newline is handled, and the
    // remainder waits in pending_.
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!on_line(line)) return false;
    }
    // Stops a single line that grows past 4 MiB without ever ending.
    return pending_.size() <= kMaxBody;
  }

  bool timed_out() const { return timed_out_; }
  bool abandoned() const { return abandoned_; }

  // The model's whole message text; nothing when the answer held none.
  std::optional<std::string> message() const {
    // A stream counts only if it reached [DONE] or a finish_reason and carried no error event; a
    // cut-off stream yields nothing, even though its pieces may already have reached the listener.
    if (streamed_) {
      if (broken_ || !ended_) return std::nullopt;
      return reader_.content();
    }
    const json completion = json::parse(body_, nullptr, false);
    const json* content = choice_content(completion, "message");
    if (!content) return std::nullopt;
    return content->get<std::string>();
  }

 private:
  static constexpr size_t kMaxBody = 4 * 1024 * 1024;

  bool on_line(std::string line) {
    // Server-sent events may end lines with CRLF.
    if (line.ends_with('\r')) line.pop_back();
    if (!line.starts_with("data:")) return true;  // comments, event names, blank lines
    // Skips the five-character "data:" prefix and any spaces after it.
    size_t from = 5;
    while (from < line.size() && line[from] == ' ') ++from;
    const std::string data = line.substr(from);
    if (data == "[DONE]") {
      ended_ = true;
      return true;
    }
    // Data that is not JSON parses to a discarded value, which has no delta content and so is
    // skipped rather than failing the stream.
    const json event = json::parse(data, nullptr, false);
    if (event.is_object() && event.contains("error")) {
      broken_ = true;
      return false;
    }
    // A finish_reason ends the answer even if [DONE] never comes; the same event may still carry a
    // last piece, so it is processed further.
    if (finished(event)) ended_ = true;
    const json* piece = choice_content(event, "delta");
    if (!piece) return true;  // a role announcement or a finish reason
    // Only non-empty text returned by the ReplyTextReader is passed on; a listener returning false
    // stops the transfer.
    const std::string text = reader_.add(piece->get<std::string>());
    if (!text.empty() && listener_ && !listener_(text)) {
      abandoned_ = true;
      return false;
    }
    return true;
  }

  const ReplyListener& listener_;
  Clock::time_point deadline_;
  bool ok_ = false, streamed_ = false, ended_ = false, broken_ = false;
  bool timed_out_ = false, abandoned_ = false;
  std::string body_, pending_;
  ReplyTextReader reader_;
};

// For example, upstream 401 or 403 gives 502 with the key text, 429 gives 503, and 500 gives 502
// with "500" in the message.
std::optional<Refusal> refusal_for_status(int status) {
  if (status == 401 || status == 403) return Refusal{502, kKeyRefused};
  if (status == 429) return Refusal{503, kBusy};
  if (status < 200 || status >= 300) return Refusal{502, failed_status(status)};
  return std::nullopt;
}

// A timeout maps to 504, a certificate failure to 502, and every other transport failure to 502
// with the unreachable text.
Refusal refusal_for_failure(OutsideFailure failure) {
  switch (failure) {
    case OutsideFailure::TimedOut: return {504, kTimedOut};
    case OutsideFailure::Certificate: return {502, kUntrusted};
    default: return {502, kUnreachable};
  }
}

}  // namespace

// address_ is built from options_ after the move, which works because options_ is declared before
// address_.
ChatConnector::ChatConnector(AssistOptions options)
    : options_(std::move(options)), address_(split_outside_address(options_.base_url)) {}

json chat_completion_body(const std::string& model, const AssistRequest& request) {
  json messages = json::array();
  // The system prompt, built from the request context, always comes first; the turns follow in
  // their given order and roles.
  messages.push_back({{"role", "system"}, {"content", assistant_system_prompt(request.context)}});
  for (const auto& turn : request.messages) {
    messages.push_back({{"role", turn.role}, {"content", turn.content}});
  }
  // "stream": true asks for server-sent events; CompletionReader also reads a server that answers
  // in one piece.
  return {{"model", model}, {"messages", messages}, {"temperature", 0.3}, {"stream", true}};
}

std::optional<AssistReply> reply_from_model_text(const std::string& content) {
  // An object found anywhere in the text, even inside a code fence, is parsed without exceptions
  // and handed to checked_reply.
  if (const auto object = first_object(content)) {
    return checked_reply(json::parse(*object, nullptr, false));
  }
  // A brace with no balanced object means a cut-off or broken object, which is refused rather than
  // shown as prose.
  if (content.find('{') != std::string::npos) return std::nullopt;  // a broken object
  return checked_reply(json{{"reply", content}});
}

AssistOutcome ChatConnector::ask(const AssistRequest& request, const ReplyListener& listener) const {
  const std::chrono::seconds timeout(options_.timeout_seconds);
  // The same timeout serves the client and the reader's overall deadline.
  auto client = outside_client(address_.origin, {.timeout = timeout, .ca_file = options_.ca_file});
  const auto started = Clock::now();
  CompletionReader reader(listener, started + timeout);

  httplib::Request call;
  call.method = "POST";
  call.path = address_.path_prefix + "/chat/completions";
  call.headers = {{"Accept", "text/event-stream"}, {"Content-Type", "application/json"}};
  // The Authorization header is sent only when a key is set, so a keyless local server receives
  // none.
  if (!options_.key.empty()) call.headers.emplace("Authorization", "Bearer " + options_.key);
  call.body = chat_completion_body(options_.model, request).dump();
  // Both callbacks capture reader by reference, which is valid because send blocks until the
  // answer is done.
  call.response_handler = [&](const httplib::Response& response) { return reader.on_head(response); };
  call.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
    return reader.on_bytes(data, size);
  };
  const auto result = client.send(call);

  // Abandonment and timeout both cancel the transfer, so they are tested before the generic
  // Canceled case.
  if (reader.abandoned()) return Refusal{kAbandonedStatus, ""};
  if (reader.timed_out()) return Refusal{504, kTimedOut};
  // The reader stops an answer only when it cannot be read.
  if (!result && result.error() == httplib::Error::Canceled) return Refusal{502, kUnreadable};
  if (!result) {
    return refusal_for_failure(outside_failure(result.error(), Clock::now() - started, timeout));
  }
  // The status is checked before the message, so an error body is never parsed as an answer.
  if (auto refused = refusal_for_status(result->status)) return *refused;
  const auto message = reader.message();
  if (!message) return Refusal{502, kUnreadable};
  auto reply = reply_from_model_text(*message);
  if (!reply) return Refusal{502, kUnreadable};
  return *reply;
}

}  // namespace lumora
