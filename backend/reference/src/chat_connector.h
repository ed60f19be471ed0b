// The assistant backed by a chat model behind an OpenAI-compatible
// /chat/completions endpoint (a hosted model or a local model server).
// The model's answer is parsed and checked; text that cannot be read as an
// answer is refused, never passed on. The key is sent only in the
// Authorization header and appears in no message or log.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "assist_options.h"
#include "assist_reply.h"
#include "assist_request.h"
#include "refusal.h"

namespace lumora {

using AssistOutcome = std::variant<AssistReply, Refusal>;

class ChatConnector {
 public:
  explicit ChatConnector(AssistOptions options);
  AssistOutcome ask(const AssistRequest& request) const;

 private:
  AssistOptions options_;
  std::string origin_;       // scheme, host and port
  std::string path_prefix_;  // e.g. "/v1"
};

// The /chat/completions body: the system prompt, then the conversation.
nlohmann::json chat_completion_body(const std::string& model, const AssistRequest& request);

// The answer in a model's message text: a JSON object, also inside a code
// fence or surrounded by prose; plain prose without braces becomes the reply.
std::optional<AssistReply> reply_from_model_text(const std::string& content);

}  // namespace lumora
