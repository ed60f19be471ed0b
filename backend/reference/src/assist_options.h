// Settings of the assistant: off, the built-in guide, or a chat model reached
// through an OpenAI-compatible /chat/completions endpoint.
#pragma once

#include <string>

namespace lumora {

enum class AssistMode { Off, Builtin, Connector };

struct AssistOptions {
  AssistMode mode = AssistMode::Off;
  std::string base_url;  // e.g. "http://127.0.0.1:8080/v1"; the path prefix is kept
  std::string model;
  std::string key_file;  // the key is read from here, else from kAssistKeyVariable
  std::string key;       // resolved at start; never printed
  std::string ca_file;   // certificates trusted for an https address instead of the system's
  int timeout_seconds = 60;
};

// Environment variable holding the chat model's key when no key file is named.
inline constexpr const char* kAssistKeyVariable = "LUMORA_ASSIST_KEY";

bool is_assist_flag(const std::string& flag);
// Applies one "--assist…" flag; false with `error` filled when the value is bad.
bool apply_assist_flag(const std::string& flag, const std::string& value, AssistOptions& options,
                       std::string& error);
// Checks the connector's settings and reads its key; false with `error` filled.
bool resolve_assist_settings(AssistOptions& options, std::string& error);

}  // namespace lumora
