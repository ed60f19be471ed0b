// Random identifiers on Windows, from the system's generator. The service
// takes them from OpenSSL (signing.cpp); the Windows build of the scene
// converter needs only these, for its temporary file names.
#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "signing.h"

namespace lumora {

std::string random_hex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, raw.data(), static_cast<ULONG>(bytes),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    throw std::runtime_error("system random generator failed");
  }
  std::string out;
  for (unsigned char byte : raw) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    out += digits;
  }
  return out;
}

}  // namespace lumora
