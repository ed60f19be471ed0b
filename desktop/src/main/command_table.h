#pragma once
// Every command the page may call through the bridge: the five host
// commands and the operations on the page's own window.
#include "command.h"
#include "fullscreen.h"
#include "window_ops.h"

namespace lumora {

class CommandTable {
 public:
  CommandTable(WindowOps& window, FullscreenControl& fullscreen);

  // Unknown names and other windows' labels are rejected.
  CommandResult dispatch(const CommandRequest& request);

 private:
  CommandResult window_operation(const std::string& operation, const CommandRequest& request);

  WindowOps& window_;
  FullscreenControl& fullscreen_;
};

}  // namespace lumora
