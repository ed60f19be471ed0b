#pragma once
// One command-bridge request, once its caller has been let through: the
// command built from the request's headers and body, dispatched, and its
// answer as an HTTP status and body. Shared by every web view.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "command_table.h"

namespace lumora {

struct BridgeBody {
  std::vector<std::uint8_t> bytes;
  bool over_limit = false;  // longer than kMaxBridgeBody; the bytes were not kept
};

struct BridgeAnswer {
  int status = 200;
  std::string media_type;
  std::string body;
};

// Headers the bridge itself uses (secret, staging, oversize); they never reach a command.
bool is_bridge_transport_header(std::string_view lower_case_name);

// `headers` have lower-case names and no transport headers.
BridgeAnswer answer_bridge_call(CommandTable& commands, const std::string& name,
                                std::map<std::string, std::string> headers, BridgeBody body);

}  // namespace lumora
