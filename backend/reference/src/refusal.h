// A request the service turns down: the HTTP status and the Chinese detail
// the page shows.
#pragma once

#include <string>

namespace lumora {

struct Refusal {
  int status;
  std::string detail;
};

}  // namespace lumora
