#include "chat_connector.h"

#include <httplib.h>

#include <chrono>

#include "assist_prompt.h"

namespace lumora {
namespace {

using nlohmann::json;

const char* const kTimedOut = "对话模型没有在限定时间内回答，请稍后重试。";
const char* const kUnreachable = "无法连接对话模型服务，请检查助手设置里的地址。";
const char* const kKeyRefused = "对话模型服务拒绝了访问密钥，请检查助手设置里的密钥。";
const char* const kBusy = "对话模型服务当前繁忙，请稍后重试。";
const char* const kUnreadable = "对话模型的回答无法识别，请重试。";

std::string failed_status(int status) {
  return "对话模型服务出错（" + std::to_string(status) + "），请稍后重试。";
}

// The first balanced {…} in `text`, skipping braces inside strings.
std::optional<std::string> first_object(const std::string& text) {
  const size_t start = text.find('{');
  if (start == std::string::npos) return std::nullopt;
  int depth = 0;
  bool in_string = false, escaped = false;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return text.substr(start, i - start + 1);
    }
  }
  return std::nullopt;
}

AssistOutcome outcome_of(const httplib::Result& result, std::chrono::steady_clock::duration took,
                         int timeout_seconds) {
  if (!result) {
    const bool read_too_long = result.error() == httplib::Error::Read &&
                               took >= std::chrono::seconds(timeout_seconds);
    if (result.error() == httplib::Error::ConnectionTimeout || read_too_long) {
      return Refusal{504, kTimedOut};
    }
    return Refusal{502, kUnreachable};
  }
  const int status = result->status;
  if (status == 401 || status == 403) return Refusal{502, kKeyRefused};
  if (status == 429) return Refusal{503, kBusy};
  if (status < 200 || status >= 300) return Refusal{502, failed_status(status)};
  const json body = json::parse(result->body, nullptr, false);
  const json* content = nullptr;
  if (body.is_object() && body.contains("choices") && body["choices"].is_array() &&
      !body["choices"].empty()) {
    const json& choice = body["choices"][0];
    const json* message = choice.is_object() && choice.contains("message") ? &choice["message"] : nullptr;
    if (message && message->is_object() && message->contains("content") &&
        (*message)["content"].is_string()) {
      content = &(*message)["content"];
    }
  }
  if (!content) return Refusal{502, kUnreadable};
  auto reply = reply_from_model_text(content->get<std::string>());
  if (!reply) return Refusal{502, kUnreadable};
  return *reply;
}

}  // namespace

ChatConnector::ChatConnector(AssistOptions options) : options_(std::move(options)) {
  const size_t scheme_end = options_.base_url.find("://");
  const size_t path_start = options_.base_url.find('/', scheme_end + 3);
  origin_ = options_.base_url.substr(0, path_start);
  if (path_start != std::string::npos) path_prefix_ = options_.base_url.substr(path_start);
}

json chat_completion_body(const std::string& model, const AssistRequest& request) {
  json messages = json::array();
  messages.push_back({{"role", "system"}, {"content", assistant_system_prompt(request.context)}});
  for (const auto& turn : request.messages) {
    messages.push_back({{"role", turn.role}, {"content", turn.content}});
  }
  return {{"model", model}, {"messages", messages}, {"temperature", 0.3}, {"stream", false}};
}

std::optional<AssistReply> reply_from_model_text(const std::string& content) {
  if (const auto object = first_object(content)) {
    return checked_reply(json::parse(*object, nullptr, false));
  }
  if (content.find('{') != std::string::npos) return std::nullopt;  // a broken object
  return checked_reply(json{{"reply", content}});
}

AssistOutcome ChatConnector::ask(const AssistRequest& request) const {
  httplib::Client client(origin_);
  client.set_connection_timeout(options_.timeout_seconds, 0);
  client.set_read_timeout(options_.timeout_seconds, 0);
  client.set_write_timeout(options_.timeout_seconds, 0);
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  client.enable_server_certificate_verification(true);
#endif
  httplib::Headers headers;
  if (!options_.key.empty()) headers.emplace("Authorization", "Bearer " + options_.key);
  const auto started = std::chrono::steady_clock::now();
  const auto result = client.Post(path_prefix_ + "/chat/completions", headers,
                                  chat_completion_body(options_.model, request).dump(),
                                  "application/json");
  return outcome_of(result, std::chrono::steady_clock::now() - started, options_.timeout_seconds);
}

}  // namespace lumora
