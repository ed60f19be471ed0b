// Reads an editing prompt (Chinese or English, free text or a detailed preset
// with slider values) into adjustments the photo editor can carry out, and
// names the requests it cannot carry out (removing or adding things, depth of
// field, retouching faces…) so the reply can say so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "edit_adjustments.h"

namespace lumora {

struct EditPlan {
  Adjustments adjustments;
  // Requests that were understood but cannot be done, in Chinese.
  std::vector<std::string> unsupported;
};

EditPlan read_edit_prompt(std::string_view prompt);

// Chinese labels of what `a` changes ("曝光 +0.3EV", "黑白" …); empty when
// it changes nothing.
std::vector<std::string> describe_adjustments(const Adjustments& a);

}  // namespace lumora
