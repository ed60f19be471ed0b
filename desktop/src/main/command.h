#pragma once
// One call from the page through the command bridge, and its answer.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumora {

struct CommandRequest {
  std::string name;
  nlohmann::json args = nlohmann::json::object();  // JSON calls
  std::vector<std::uint8_t> body;                  // raw-body calls
  bool body_over_limit = false;                    // a raw body too long to carry; `body` is empty
  std::map<std::string, std::string> headers;      // lower-case names
  bool raw = false;
};

// A command resolves with JSON or rejects with one plain (Chinese) text.
// Answers keep their keys in the order they were written.
struct CommandResult {
  bool ok = false;
  nlohmann::ordered_json value;
  std::string error;

  static CommandResult success(nlohmann::ordered_json v) { return {true, std::move(v), {}}; }
  static CommandResult failure(std::string message) { return {false, nullptr, std::move(message)}; }
};

}  // namespace lumora
