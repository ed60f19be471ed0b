// The assistant that needs no model: fixed rules over what the page sends.
// It explains the product's own error texts with their repairs, finds tabs
// and controls, writes retouch prompts from the preset looks, and proposes a
// ticket when it cannot help. It never describes a picture it cannot see.
#pragma once

#include "assist_reply.h"
#include "assist_request.h"

namespace lumora {

AssistReply builtin_guide_answer(const AssistRequest& request);

}  // namespace lumora
