/*
 * Parses the world generator's command-line flags into WorldOptions. Switches without a value go
 * through apply_world_switch. Flags that take a value are recognised by is_world_flag and then
 * read by parse_world_flag, which range-checks each value. settle_world_file_port runs once the
 * service port is known and fills in a file port left at 0.
 */
#include "world_options.h"

#include <charconv>
#include <cmath>

namespace lumora {
namespace {

// Accepts only when from_chars consumes the whole text. Empty text, leading spaces, a leading '+'
// and trailing junk such as "12s" all fail.
template <typename Number>
bool read_number(const std::string& text, Number& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Returns true only for the two switches. Any other flag is left for the caller's other parsers.
bool apply_world_switch(const std::string& flag, WorldOptions& world) {
  if (flag == "--world") world.enabled = true;
  else if (flag == "--world-fail") world.fail = true;
  else return false;
  return true;
}

bool is_world_flag(const std::string& flag) {
  return flag == "--world-file-port" || flag == "--world-seconds" ||
         flag == "--world-drop-answer" || flag == "--world-link-seconds";
}

// A flag outside the four value flags falls through every branch and returns true without changing
// `world`, so callers must check is_world_flag first.
bool parse_world_flag(const std::string& flag, const std::string& value, WorldOptions& world,
                      std::string& error) {
  long number = 0;
  if (flag == "--world-file-port") {
    // Ports 1..65535. Zero is refused here, because 0 in `file_port` means "derive from the
    // service port".
    if (!read_number(value, number) || number < 1 || number > 65535) {
      error = "bad world file port: " + value;
      return false;
    }
    world.file_port = static_cast<int>(number);
  } else if (flag == "--world-seconds") {
    double seconds = 0;
    // from_chars on a double accepts "inf" and "nan", so isfinite is needed to refuse them. The
    // limit is one day.
    if (!read_number(value, seconds) || !std::isfinite(seconds) || seconds < 0 ||
        seconds > 86400) {
      error = "bad world seconds: " + value;
      return false;
    }
    world.min_seconds = seconds;
  } else if (flag == "--world-drop-answer") {
    // Only 0 (off) or one of the gateway statuses 502, 503 and 504 are accepted.
    if (!read_number(value, number) || (number != 0 && (number < 502 || number > 504))) {
      error = "world drop answer must be 0, 502, 503 or 504";
      return false;
    }
    world.drop_answer = static_cast<int>(number);
  } else if (flag == "--world-link-seconds") {
    // One second up to seven days (604800 seconds).
    if (!read_number(value, number) || number < 1 || number > 7 * 86400) {
      error = "bad world link seconds: " + value;
      return false;
    }
    world.link_seconds = number;
  }
  return true;
}

bool settle_world_file_port(WorldOptions& world, int service_port, std::string& error) {
  // A port given explicitly always wins.
  if (world.file_port != 0) return true;
  // The service port must be 1..65534 so that port + 1 is still a valid port; for example, 8080
  // gives 8081.
  if (service_port <= 0 || service_port >= 65535) {
    error = "give --world-file-port when the service port is " + std::to_string(service_port);
    return false;
  }
  world.file_port = service_port + 1;
  return true;
}

}  // namespace lumora
