/*
 * Routes a bridge command by name to its handler. set_fullscreen goes to the fullscreen control
 * with an optional boolean, and four named commands go to their own members. Names under the
 * plugin:window| prefix go to a fixed set of operations on the main window. Argument and window
 * errors become failure results instead of escaping dispatch.
 */
#include "command_table.h"

#include <functional>
#include <map>

#include "app_identity.h"
#include "shell_commands.h"

namespace lumora {
namespace {

constexpr std::string_view kWindowPrefix = "plugin:window|";

using WindowCall = std::function<nlohmann::json(WindowOps&)>;

const std::map<std::string, WindowCall, std::less<>>& window_calls() {
  // Built once on first use; only these six operations can reach the window, and any other name is
  // refused.
  static const std::map<std::string, WindowCall, std::less<>> calls{
      {"minimize", [](WindowOps& w) { w.minimize(); return nlohmann::json(nullptr); }},
      {"toggle_maximize",
       [](WindowOps& w) {
         // Toggles from the current state: a maximized window is restored, and any other window is
         // maximized.
         w.is_maximized() ? w.unmaximize() : w.maximize();
         return nlohmann::json(nullptr);
       }},
      {"close", [](WindowOps& w) { w.close(); return nlohmann::json(nullptr); }},
      {"start_dragging", [](WindowOps& w) { w.start_dragging(); return nlohmann::json(nullptr); }},
      {"is_fullscreen", [](WindowOps& w) { return nlohmann::json(w.is_fullscreen()); }},
      {"is_maximized", [](WindowOps& w) { return nlohmann::json(w.is_maximized()); }},
  };
  return calls;
}

std::optional<bool> optional_bool(const nlohmann::json& args, const char* key) {
  const auto it = args.find(key);
  // A missing or null key means the value was not given; any other non-boolean throws, which
  // dispatch turns into the failure "invalid argument: on".
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) throw std::invalid_argument(std::string("invalid argument: ") + key);
  return it->get<bool>();
}

}  // namespace

CommandTable::CommandTable(WindowOps& window, FullscreenControl& fullscreen)
    : window_(window), fullscreen_(fullscreen) {}

CommandResult CommandTable::dispatch(const CommandRequest& request) {
  const std::string& name = request.name;
  if (name == "set_fullscreen") {
    try {
      return fullscreen_.set_fullscreen(optional_bool(request.args, "on"));
    } catch (const std::invalid_argument& e) {
      return CommandResult::failure(e.what());
    }
  }
  if (name == "open_works_folder") return open_works_folder(request);
  if (name == "save_work_file") return save_work_file(request);
  if (name == "local_engine_start") return local_engine_start(request);
  if (name == "local_engine_install") return local_engine_install(request);
  // For example, "plugin:window|minimize" reaches window_operation with "minimize".
  if (name.starts_with(kWindowPrefix)) return window_operation(name.substr(kWindowPrefix.size()), request);
  return CommandResult::failure("unknown command: " + name);
}

CommandResult CommandTable::window_operation(const std::string& operation,
                                             const CommandRequest& request) {
  const auto call = window_calls().find(operation);
  if (call == window_calls().end()) return CommandResult::failure("window operation not allowed: " + operation);
  const auto label = request.args.find("label");
  // The label must be the string "main"; a missing label, a value of another type or another
  // window name gets "window not found".
  if (label == request.args.end() || !label->is_string() || *label != kMainWindowLabel)
    return CommandResult::failure("window not found");
  try {
    return CommandResult::success(call->second(window_));
  } catch (const WindowError& e) {
    return CommandResult::failure(e.what());
  }
}

}  // namespace lumora
