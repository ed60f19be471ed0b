/*
 * Turns "--assist…" command-line flags into AssistOptions, then checks the address and model and
 * loads the key, but only for the connector mode. apply_assist_flag runs once per flag, so a later
 * value of the same flag replaces an earlier one. resolve_assist_settings runs after all flags are
 * applied, so the order of the flags does not matter.
 */
#include "assist_options.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "outside_client.h"

namespace lumora {
namespace {

// Strips spaces, tabs and line ends from both ends, so " k1\n" becomes "k1"; text that is all
// blank gives an empty string.
std::string trimmed(const std::string& text) {
  const char* const space = " \t\r\n";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

bool is_assist_flag(const std::string& flag) { return flag.starts_with("--assist"); }

bool apply_assist_flag(const std::string& flag, const std::string& value, AssistOptions& options,
                       std::string& error) {
  if (flag == "--assist") {
    // A value outside the three accepted words leaves the mode unchanged and fills `error`.
    if (value == "off") options.mode = AssistMode::Off;
    else if (value == "builtin") options.mode = AssistMode::Builtin;
    else if (value == "openai") options.mode = AssistMode::Connector;
    else error = "assist must be off, builtin or openai";
  } else if (flag == "--assist-url") {
    options.base_url = value;
  } else if (flag == "--assist-model") {
    options.model = value;
  } else if (flag == "--assist-ca-file") {
    options.ca_file = value;
  } else if (flag == "--assist-key-file") {
    options.key_file = value;
  } else if (flag == "--assist-timeout") {
    int seconds = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // from_chars must consume the whole value, so "30s" and " 30" are refused, and so are "0" and
    // "601".
    if (ec != std::errc() || end != value.data() + value.size() || seconds < 1 || seconds > 600) {
      error = "assist timeout must be 1 to 600 seconds";
    } else {
      options.timeout_seconds = seconds;
    }
  } else {
    error = "unknown flag: " + flag;
  }
  // Success is read from `error`, so the caller has to pass it in empty.
  return error.empty();
}

bool resolve_assist_settings(AssistOptions& options, std::string& error) {
  if (options.mode != AssistMode::Connector) return true;
  while (options.base_url.ends_with('/')) options.base_url.pop_back();
  if (!is_outside_address(options.base_url)) {
    error = "--assist openai needs --assist-url with an http:// or https:// address";
    return false;
  }
  if (options.model.empty()) {
    error = "--assist openai needs --assist-model";
    return false;
  }
  // A named key file wins over the environment variable. A file that cannot be opened is an error,
  // while an unset variable just leaves the key empty.
  if (!options.key_file.empty()) {
    std::ifstream in(options.key_file, std::ios::binary);
    if (!in) {
      error = "cannot read the assist key file";
      return false;
    }
    options.key = trimmed({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  } else if (const char* key = std::getenv(kAssistKeyVariable)) {
    options.key = trimmed(key);
  }
  // A local model server may need no key; an empty key sends no header.
  return true;
}

}  // namespace lumora
