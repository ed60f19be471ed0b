/*
 * Builds a CommandRequest from an admitted bridge request, taking JSON arguments or a raw body
 * according to Content-Type. It dispatches the request through the command table and maps the
 * result to HTTP: 200 with the JSON answer, or 400 with the error text.
 */
#include "bridge_call.h"

#include "bridge_access.h"

namespace lumora {
namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

BridgeAnswer plain(int status, std::string text) { return {status, std::string(kPlainText), std::move(text)}; }

}  // namespace

bool is_bridge_transport_header(std::string_view name) {
  return name == kBridgeSecretHeader || name == kBridgeStagedHeader || name == kBridgeOversizeHeader;
}

BridgeAnswer answer_bridge_call(CommandTable& commands, const std::string& name,
                                std::map<std::string, std::string> headers, BridgeBody body) {
  CommandRequest command;
  command.name = name;
  command.headers = std::move(headers);
  const auto type = command.headers.find("content-type");
  // Any content type not starting with application/json, or no content type at all, makes the call
  // raw.
  command.raw = type == command.headers.end() || !type->second.starts_with("application/json");
  if (command.raw) {
    // A raw body that is too long still reaches the command, which refuses
    // it in the order of its own checks.
    command.body = std::move(body.bytes);
    command.body_over_limit = body.over_limit;
  } else if (body.over_limit) {
    // An oversized JSON body is refused here, because no bytes were kept to parse.
    return plain(413, "request body too large");
  } else {
    // Parsing without exceptions marks bad JSON as discarded; valid JSON that is not an object,
    // such as [1,2], is refused as well.
    command.args = nlohmann::json::parse(body.bytes.begin(), body.bytes.end(), nullptr, false);
    if (command.args.is_discarded() || !command.args.is_object()) return plain(400, "invalid arguments");
  }
  const CommandResult result = commands.dispatch(command);
  if (result.ok) return {200, "application/json", result.value.dump()};
  return plain(400, result.error);
}

}  // namespace lumora
