// A small multipart/form-data reader for uploads: one linear pass over the
// body, fields by name.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

struct FormPart {
  std::string filename;
  std::string_view content;  // points into the parsed body
};

// Nothing when the content type carries no boundary or the body is malformed.
std::optional<std::map<std::string, FormPart>> parse_multipart(std::string_view body,
                                                               std::string_view content_type);

}  // namespace lumora
