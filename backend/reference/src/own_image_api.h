// Edits a picture with the user's own OpenAI-compatible images API: one
// POST {address}/images/edits (multipart: the picture, the prompt, the model
// when one is named), whose answer carries the new picture as base64
// (data[0].b64_json) or as a link (data[0].url). The key is sent only in the
// Authorization header and kept only for the call; no message names it.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "edit_request.h"
#include "refusal.h"

namespace lumora {

struct OwnApiPolicy {
  // Addresses on this machine or a private network are refused unless the
  // operator allows them: the service must not become a way into its own network.
  bool allow_local = false;
  int timeout_seconds = 240;
};

// The picture's encoded bytes as the API returned them, or a Chinese refusal.
using OwnApiOutcome = std::variant<std::string, Refusal>;

OwnApiOutcome edit_with_own_api(const OwnImageApi& api, const std::string& jpeg,
                                const std::string& prompt, const OwnApiPolicy& policy);

// The prompt sent: the user's earlier requests as context, then this one.
std::string prompt_with_history(const std::string& prompt, const std::vector<std::string>& history);

}  // namespace lumora
