// The looks the retouch view offers as presets, in the same vocabulary, so
// the built-in guide can write a full retouch prompt for a look the user names.
#pragma once

#include <string>
#include <vector>

namespace lumora {

struct RetouchLook {
  std::string name;    // the preset's tile name, e.g. "日落暖调"
  double pad = 0;      // outward canvas extension of the edit
  std::string header;  // first sentence of the prompt
  std::vector<std::string> lines;
  std::vector<std::string> words;  // what a user may call it (lower case, no spaces)
  bool keeps_content = true;       // false for the two canvas extensions
};

const std::vector<RetouchLook>& retouch_looks();
const RetouchLook& default_look();

// Header, "· " lines, the colour-management sentence and the closing rule.
std::string look_prompt(const RetouchLook& look);

// The look the text asks for: the longest matching word wins; nothing when
// no word matches.
const RetouchLook* look_named_in(const std::string& text);

}  // namespace lumora
