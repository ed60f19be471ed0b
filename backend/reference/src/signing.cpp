/*
 * Provides lower-case hex helpers over OpenSSL (random bytes, SHA-256, HMAC-SHA-256), a comparison
 * with no early exit for equal lengths, the signing key's loading, and UrlSigner's signed file
 * links. signed_path and verify both go through signature, which takes the HMAC of
 * "job/name\nexpires" under the secret. A link therefore verifies only with the same key, job,
 * name and expiry. load_signing_secret reuses an existing key file, so links built in one run
 * verify in the next.
 */
#include "signing.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumora {
namespace {

// Each byte becomes two digits, high nibble first, so 0x3c gives "3c" and the output is twice the
// input length.
std::string to_hex(const unsigned char* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 15];
  }
  return out;
}

// Only the first whitespace-delimited token is read. A missing or unreadable file yields an empty
// string, which the caller rejects as shorter than 32.
std::string read_key_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string key;
  in >> key;
  return key;
}

}  // namespace

std::string random_hex(size_t bytes) {
  std::string raw(bytes, '\0');
  // RAND_bytes reports success only with 1; any other result throws rather than returning weak
  // bytes.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()),
                 static_cast<int>(bytes)) != 1) {
    throw std::runtime_error("system random generator failed");
  }
  return to_hex(reinterpret_cast<const unsigned char*>(raw.data()), bytes);
}

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // EVP_Digest sets size to 32 for SHA-256, giving 64 hex characters.
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  return to_hex(digest, size);
}

std::string hmac_sha256_hex(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest,
       &size);
  return to_hex(digest, size);
}

// Different lengths return at once, so only the length can show in timing.
bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string load_signing_secret(const std::filesystem::path& data_dir) {
  // An empty variable counts as unset and falls through to the key file.
  if (const char* env = std::getenv("LUMORA_SIGNING_SECRET"); env && *env) {
    return env;
  }
  const auto path = data_dir / "signing.key";
  const std::string fresh = random_hex(32);
  // O_EXCL makes creation succeed only when no file exists. Otherwise, for an existing file or any
  // other failure of open, the key is read back below.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    const std::string line = fresh + "\n";
    const bool written =
        ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!written) throw std::runtime_error("cannot write signing key");
    return fresh;
  }
  ::chmod(path.c_str(), 0600);
  std::string key = read_key_file(path);
  if (key.size() < 32) throw std::runtime_error("signing key file is damaged");
  return key;
}

std::string UrlSigner::signature(std::string_view job_id, std::string_view name,
                                 int64_t expires) const {
  std::ostringstream message;
  message << job_id << '/' << name << '\n' << expires;
  return hmac_sha256_hex(secret_, message.str());
}

std::string UrlSigner::signed_path(std::string_view job_id,
                                   std::string_view name,
                                   int64_t expires) const {
  std::ostringstream url;
  url << "/file/" << job_id << '/' << name << "?expires=" << expires
      << "&sig=" << signature(job_id, name, expires);
  return url.str();
}

bool UrlSigner::verify(std::string_view job_id, std::string_view name,
                       std::string_view expires, std::string_view sig,
                       int64_t now) const {
  int64_t when = 0;
  // The whole text must be one decimal integer, so "12x" and "" fail.
  auto [end, ec] = std::from_chars(expires.data(), expires.data() + expires.size(), when);
  if (ec != std::errc() || end != expires.data() + expires.size()) return false;
  const bool valid = constant_time_equal(signature(job_id, name, when), sig);
  // An expiry equal to now is still accepted.
  return valid && when >= now;
}

}  // namespace lumora
