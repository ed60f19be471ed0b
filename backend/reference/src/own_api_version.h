// A version made by the user's own images API instead of the built-in
// editor: the source prepared as for the built-in editor (decoded at the
// output's size, canvas grown), sent with the prompt and the earlier
// requests, and the answer read back at the output's size.
#pragma once

#include <string_view>
#include <variant>

#include "decode_budget.h"
#include "edit_request.h"
#include "image_io.h"
#include "own_image_api.h"

namespace lumora {

// Throws ImageError when the source cannot be read.
std::variant<Image, Refusal> own_api_version(const EditRequest& request, std::string_view source,
                                             DecodeBudget& decodes, const OwnApiPolicy& policy);

}  // namespace lumora
