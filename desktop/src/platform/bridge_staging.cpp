/*
 * Owns the sealed shared-memory block for staged bridge bodies: fd() creates it once, sized
 * kMaxBridgeBody and mapped read-only in the host, and later calls return the same descriptor.
 * bytes() views the first size bytes of the mapping.
 */
#include "bridge_staging.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "bridge_access.h"

namespace lumora {

BridgeStaging::~BridgeStaging() {
  if (data_) munmap(const_cast<std::uint8_t*>(data_), size());
  if (fd_ >= 0) close(fd_);
}

std::size_t BridgeStaging::size() const { return kMaxBridgeBody; }

int BridgeStaging::fd() {
  if (fd_ >= 0) return fd_;
  const int fd = memfd_create("lumora-bridge-staging", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  // Sealed so that a web process cannot shrink the block under the host's mapping.
  void* data = ftruncate(fd, static_cast<off_t>(size())) == 0 &&
                       fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0
                   ? mmap(nullptr, size(), PROT_READ, MAP_SHARED, fd, 0)
                   : MAP_FAILED;
  // Nothing is cached on failure, so fd_ stays -1 and the next call tries again.
  if (data == MAP_FAILED) {
    close(fd);
    return -1;
  }
  fd_ = fd;
  data_ = static_cast<const std::uint8_t*>(data);
  return fd_;
}

std::optional<std::span<const std::uint8_t>> BridgeStaging::bytes(std::size_t size) const {
  // Also nullopt before fd() has succeeded, since data_ is then unset.
  if (!data_ || size > this->size()) return std::nullopt;
  return std::span<const std::uint8_t>(data_, size);
}

}  // namespace lumora
