/*
 * Builds the client used for outside services and classifies its failures. An address is checked
 * by its scheme and split into an origin and a path prefix. A client made for that origin uses one
 * time limit and verifies certificates. A failed exchange is sorted by the library's error and by
 * how long it ran.
 */
#include "outside_client.h"

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#error "outside services are reached over https: build cpp-httplib with OpenSSL"
#endif

namespace lumora {

bool is_outside_address(const std::string& url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

OutsideAddress split_outside_address(const std::string& url) {
  std::string base = url;
  while (base.ends_with('/')) base.pop_back();
  const size_t scheme_end = base.find("://");
  const size_t path_start =
      base.find('/', scheme_end == std::string::npos ? 0 : scheme_end + 3);
  if (path_start == std::string::npos) return {base, ""};
  return {base.substr(0, path_start), base.substr(path_start)};
}

httplib::Client outside_client(const std::string& origin, const OutsideSettings& settings) {
  httplib::Client client(origin);
  // The whole-second limit is applied alike to connecting, each read and each write.
  const auto seconds = static_cast<time_t>(settings.timeout.count());
  client.set_connection_timeout(seconds, 0);
  client.set_read_timeout(seconds, 0);
  client.set_write_timeout(seconds, 0);
  client.enable_server_certificate_verification(true);
  if (!settings.ca_file.empty()) client.set_ca_cert_path(settings.ca_file);
  return client;
}

OutsideFailure outside_failure(httplib::Error error, std::chrono::steady_clock::duration waited,
                               std::chrono::seconds timeout) {
  switch (error) {
    case httplib::Error::SSLServerVerification:
      return OutsideFailure::Certificate;
    case httplib::Error::ConnectionTimeout:
      return OutsideFailure::TimedOut;
    case httplib::Error::Read:
      // A read error counts as a time-out only once the whole limit has passed; an earlier one is
      // taken as a broken connection.
      return waited >= timeout ? OutsideFailure::TimedOut : OutsideFailure::Unreachable;
    default:
      return OutsideFailure::Unreachable;
  }
}

}  // namespace lumora
