// The instructions a chat model gets with every /assist call: who it is,
// the answer format the page runs, and what the page told about itself.
#pragma once

#include <string>

#include "assist_request.h"

namespace lumora {

std::string assistant_system_prompt(const PageContext& context);

}  // namespace lumora
