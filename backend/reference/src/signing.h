// Random identifiers, token hashing and signed file links.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumora {

// `bytes` random bytes from the system generator, as lower-case hex.
std::string random_hex(size_t bytes);
std::string sha256_hex(std::string_view data);
std::string hmac_sha256_hex(std::string_view key, std::string_view data);
// Compares without an early exit, so timing does not reveal a prefix.
bool constant_time_equal(std::string_view a, std::string_view b);

// The signing key: the environment's LUMORA_SIGNING_SECRET when set, else a
// random key kept in `<data>/signing.key` (created with owner-only access).
std::string load_signing_secret(const std::filesystem::path& data_dir);

class UrlSigner {
 public:
  explicit UrlSigner(std::string secret) : secret_(std::move(secret)) {}

  std::string signature(std::string_view job_id, std::string_view name,
                        int64_t expires) const;
  // Relative link `/file/<job>/<name>?expires=..&sig=..`.
  std::string signed_path(std::string_view job_id, std::string_view name,
                          int64_t expires) const;
  // True when `sig` matches and `expires` (decimal text) is not in the past.
  bool verify(std::string_view job_id, std::string_view name,
              std::string_view expires, std::string_view sig,
              int64_t now) const;

 private:
  std::string secret_;
};

}  // namespace lumora
