// The assistant backed by a chat model behind an OpenAI-compatible
// /chat/completions endpoint (a hosted model or a local model server), over
// http or https. The answer is asked for as a stream, so its reply text can
// be passed on while the model writes it; a server that answers in one piece
// is read as well. The whole answer is then parsed and checked; text that
// cannot be read as an answer is refused, never passed on. The key is sent
// only in the Authorization header and appears in no message or log.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "assist_options.h"
#include "assist_reply.h"
#include "assist_request.h"
#include "outside_client.h"
#include "refusal.h"

namespace lumora {

using AssistOutcome = std::variant<AssistReply, Refusal>;

// Takes the next piece of the reply text as the model writes it; returning
// false abandons the answer (its reader has gone).
using ReplyListener = std::function<bool(const std::string& piece)>;

// The outcome of an answer abandoned by its listener.
inline constexpr int kAbandonedStatus = 499;

class ChatConnector {
 public:
  explicit ChatConnector(AssistOptions options);
  AssistOutcome ask(const AssistRequest& request, const ReplyListener& listener = {}) const;

 private:
  AssistOptions options_;
  OutsideAddress address_;
};

// The /chat/completions body: the system prompt, then the conversation.
nlohmann::json chat_completion_body(const std::string& model, const AssistRequest& request);

// The answer in a model's message text: a JSON object, also inside a code
// fence or surrounded by prose; plain prose without braces becomes the reply.
std::optional<AssistReply> reply_from_model_text(const std::string& content);

}  // namespace lumora
