// Command-line settings of the reference service.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "assist_options.h"
#include "world_options.h"

namespace lumora {

enum class Density { Full, Test };

struct Options {
  std::string host = "127.0.0.1";
  int port = 8000;
  std::string data_dir = "lumora-data";
  std::string web_dir;            // built UI served at "/"; empty: none
  bool engine_mode = false;       // answer health as the local engine does
  bool enhance = false;           // the built-in photo editor answers /edit
  bool enhance_local_api = false; // users' own image APIs may be on this machine or network
  long parent_pid = 0;            // exit once this process is gone; 0: none
  Density density = Density::Full;
  AssistOptions assist;
  WorldOptions world;
};

// Parses argv; on a bad flag returns nothing and fills `error`.
std::optional<Options> parse_options(const std::vector<std::string>& args,
                                     std::string& error);

}  // namespace lumora
