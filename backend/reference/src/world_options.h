// Settings of the world generator: whether it runs, where its file host
// listens, and the test settings that shape a generation's timing and faults.
#pragma once

#include <cstdint>
#include <string>

namespace lumora {

struct WorldOptions {
  bool enabled = false;             // --world
  int file_port = 0;                // --world-file-port; 0: the service port + 1
  double min_seconds = 0;           // --world-seconds: a generation lasts at least this long
  bool fail = false;                // --world-fail: every generation ends failed
  int drop_answer = 0;              // --world-drop-answer 502|503|504: a new start is
                                    // accepted but answered with this gateway status
  int64_t link_seconds = 6 * 3600;  // --world-link-seconds: lifetime of file links
};

// Sets a world switch (a flag without value: --world, --world-fail); false
// for any other flag.
bool apply_world_switch(const std::string& flag, WorldOptions& world);
// True for the flags that take a value and belong to the world generator.
bool is_world_flag(const std::string& flag);
// Reads one such flag's value into `world`; false with `error` filled when it is bad.
bool parse_world_flag(const std::string& flag, const std::string& value, WorldOptions& world,
                      std::string& error);
// The file port once the service port is known; false when it cannot be one.
bool settle_world_file_port(WorldOptions& world, int service_port, std::string& error);

}  // namespace lumora
