// Bodies of the JSON paths. A body counts only as a JSON object of modest
// nesting, and a field only with the type it must have, so no request body
// can reach a handler's logic with a shape it does not expect.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

// Deeper bodies are refused before parsing: each level costs the parser
// memory, about 70 bytes per opening bracket.
constexpr int kMaxJsonDepth = 64;
// Bodies with more containers and list or object members than this are
// refused before parsing too: each parsed value costs far more memory than
// its text, so a body of many tiny values would otherwise cost many times
// its size. No body of the protocol comes near it.
constexpr size_t kMaxJsonValues = 4096;

// The refusal for a body that is not a JSON object.
inline constexpr const char* kNotJsonObject = "请求内容不是有效的 JSON 对象。";

// The body as a JSON object; nothing when it is anything else.
std::optional<nlohmann::json> json_object_body(std::string_view body);

// Field `name` as text: `fallback` when the field is absent, nothing when it
// is absent without a fallback or holds another type (null included).
std::optional<std::string> text_field(const nlohmann::json& body, const char* name,
                                      std::optional<std::string> fallback = std::nullopt);

}  // namespace lumora
