// Hides links, keys, bearer tokens, passwords and long identifiers in text a
// ticket stores. The rules are the page's own table
// (web/companion/assistant/redaction-rules.json), built into the service, so
// both sides hide exactly the same things.
#pragma once

#include <string>
#include <string_view>

namespace lumora {

std::string redact(std::string_view text);

}  // namespace lumora
