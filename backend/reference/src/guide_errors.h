// The product's own error texts as the built-in guide knows them: what each
// means, the repairs that help, and the controls on the page that help.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace lumora {

struct KnownError {
  std::vector<std::string> marks;  // distinctive parts of the message
  std::string meaning;             // explanation and advice for the user
  nlohmann::json actions;          // repair and navigate actions, in order
  std::vector<std::string> controls;  // names of page controls worth pointing at
};

// The entry whose mark occurs in `text` (the longest mark wins), or nothing.
const KnownError* known_error_in(const std::string& text);

}  // namespace lumora
