#pragma once
// The commands that touch the user's disk and start programs: works folder,
// local engine and its installer. The window host dispatches to these and
// calls end_children() in its exit sequence.
#include "command.h"

namespace lumora {

class EngineState;  // the running engine, installer and engine python path

// Created once at start-up and alive until exit.
EngineState& engine_state();

CommandResult save_work_file(const CommandRequest& request);
CommandResult open_works_folder(const CommandRequest& request);
CommandResult local_engine_start(const CommandRequest& request);
CommandResult local_engine_install(const CommandRequest& request);

// Exit sequence: terminate and wait for the engine, end the installer's tree.
void end_children();

}  // namespace lumora
