#pragma once
// The host's side of the memory block that web processes stage raw bridge
// bodies in (see bridge_extension.cpp): created once, sealed against
// resizing, mapped read-only here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lumora {

class BridgeStaging {
 public:
  BridgeStaging() = default;
  ~BridgeStaging();
  BridgeStaging(const BridgeStaging&) = delete;
  BridgeStaging& operator=(const BridgeStaging&) = delete;

  // The block's descriptor (created on first use); -1 when it cannot be made.
  int fd();
  std::size_t size() const;
  // The first `size` staged bytes; nullopt when there is no block or `size` exceeds it.
  std::optional<std::span<const std::uint8_t>> bytes(std::size_t size) const;

 private:
  int fd_ = -1;
  const std::uint8_t* data_ = nullptr;
};

}  // namespace lumora
