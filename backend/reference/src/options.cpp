/*
 * Turns the command-line words after the program name into Options. Switches set flags on their
 * own, and every other flag takes the next word as its value. World and assist flags are handed to
 * their own parsers. Settings that depend on several flags are settled after the loop. The first
 * fault sets `error` and returns nothing.
 */
#include "options.h"

#include <charconv>

namespace lumora {
namespace {

bool to_long(const std::string& text, long& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be consumed, so "80x" and "" are refused, as are leading spaces or '+'.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<Options> parse_options(const std::vector<std::string>& args,
                                     std::string& error) {
  Options opts;
  bool port_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--engine") {
      opts.engine_mode = true;
      continue;
    }
    // World switches are matched before the value-taking path, so they never swallow the next
    // word.
    if (apply_world_switch(flag, opts.world)) continue;
    if (flag == "--enhance") {
      opts.enhance = true;
      continue;
    }
    if (flag == "--enhance-local-api") {
      opts.enhance_local_api = true;
      continue;
    }
    // This runs before the flag is identified, so an unknown flag given last is reported as
    // missing its value.
    if (i + 1 >= args.size()) {
      error = "missing value for " + flag;
      return std::nullopt;
    }
    const std::string& value = args[++i];
    long number = 0;
    if (flag == "--port") {
      if (!to_long(value, number) || number < 0 || number > 65535) {
        error = "bad port: " + value;
        return std::nullopt;
      }
      opts.port = static_cast<int>(number);
      port_given = true;
    } else if (flag == "--host") {
      opts.host = value;
    } else if (flag == "--data") {
      opts.data_dir = value;
    } else if (flag == "--web") {
      opts.web_dir = value;
    } else if (flag == "--parent-pid") {
      if (!to_long(value, number) || number <= 0) {
        error = "bad parent pid: " + value;
        return std::nullopt;
      }
      opts.parent_pid = number;
    } else if (flag == "--density") {
      if (value != "full" && value != "test") {
        error = "density must be full or test";
        return std::nullopt;
      }
      opts.density = value == "test" ? Density::Test : Density::Full;
    } else if (is_world_flag(flag)) {
      if (!parse_world_flag(flag, value, opts.world, error)) return std::nullopt;
    } else if (is_assist_flag(flag)) {
      if (!apply_assist_flag(flag, value, opts.assist, error)) return std::nullopt;
    } else {
      error = "unknown flag: " + flag;
      return std::nullopt;
    }
  }
  // Engine mode defaults to port 47821 only when no --port was given, so an explicit --port 0 is
  // kept.
  if (opts.engine_mode && !port_given) opts.port = 47821;
  // The world file port is settled once the main port is final, because that port is passed in.
  if (opts.world.enabled && !settle_world_file_port(opts.world, opts.port, error)) {
    return std::nullopt;
  }
  if (!resolve_assist_settings(opts.assist, error)) return std::nullopt;
  return opts;
}

}  // namespace lumora
