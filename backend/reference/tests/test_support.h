// Helpers shared by the reference service tests: synthetic photos, a scene
// container decoder that follows the page's unpacking rules, multipart bodies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image_io.h"

namespace lumora::testing {

// A smooth colour gradient with a brighter disc, `width` × `height`.
Image gradient_image(int width, int height);

// Unpacks a container as the page does; nothing when a rule is broken.
std::optional<std::string> decode_container(const std::string& packed);

struct FormField {
  std::string name;
  std::string content;
  std::string filename;  // empty: a plain field
};
std::string multipart_body(const std::vector<FormField>& fields, const std::string& boundary);

// Reads little-endian float `index` of a record starting at `record`.
float float_at(const std::string& bytes, size_t offset);

}  // namespace lumora::testing
