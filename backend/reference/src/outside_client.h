// The one HTTP client of the service for outside services (a chat model, an
// image-editing API): the scheme of the address picks http or https, the
// server's certificate is always verified (against the system's trusted
// roots, or the certificates of a given file), and a failure is named by
// what the user can do about it.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

namespace lumora {

// A base address such as "https://api.example.com/v1", split for requests:
// the origin (scheme, host and port) and the path every request starts with.
struct OutsideAddress {
  std::string origin;
  std::string path_prefix;  // "" or "/v1"; never a trailing slash
};

bool is_outside_address(const std::string& url);  // http:// or https://
OutsideAddress split_outside_address(const std::string& url);

struct OutsideSettings {
  std::chrono::seconds timeout{60};  // for connecting, each read and each write
  std::string ca_file;               // PEM certificates trusted instead of the system's
};

httplib::Client outside_client(const std::string& origin, const OutsideSettings& settings);

enum class OutsideFailure {
  TimedOut,     // no connection or no answer in time
  Unreachable,  // refused, reset or not resolvable
  Certificate,  // the server's certificate is not trusted or not its own
};

// `waited`: how long the exchange had run when it failed; a read that
// fails after the whole time limit is a time-out, not a broken connection.
OutsideFailure outside_failure(httplib::Error error, std::chrono::steady_clock::duration waited,
                               std::chrono::seconds timeout);

}  // namespace lumora
