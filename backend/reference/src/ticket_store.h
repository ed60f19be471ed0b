// Problem tickets filed from the assistant: checked, reduced to the fields a
// developer reads (text only, no images), and kept one file each under
// sequential numbers that continue after a restart. Files and their folder
// are readable only by the service's user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "refusal.h"

namespace lumora {

inline constexpr size_t kMaxTicketBytes = 64 * 1024;
inline constexpr int64_t kMaxTickets = 10000;

// The ticket to store, or why the body is refused.
std::variant<nlohmann::json, Refusal> ticket_from_body(std::string_view body);

class TicketStore {
 public:
  explicit TicketStore(std::filesystem::path dir);
  // Stores the ticket under the next number and returns that number, or a
  // refusal when the store is full or cannot be written.
  std::variant<int64_t, Refusal> file(nlohmann::json ticket);

 private:
  int64_t last_number() const;

  std::filesystem::path dir_;
  std::mutex mutex_;
  int64_t last_ = -1;  // read from the folder on first use
};

}  // namespace lumora
