#pragma once
// The works folder on disk: where it is, saving a work's file piece by piece
// into a work folder, and showing the folder in the file manager.
#include <cstdint>
#include <optional>
#include <string_view>

#include "command.h"
#include "system.h"

namespace lumora {

inline constexpr std::size_t kFolderNameLimit = 80;
inline constexpr std::size_t kFileNameLimit = 120;
inline constexpr std::size_t kMaxPieceBytes = 16u * 1024 * 1024;

// ASCII letters, digits, "-", "." and "_"; 1..limit bytes; no leading dot.
bool valid_name(std::string_view name, std::size_t limit);
// The name ends (case-insensitively) with one of the accepted file types.
bool accepted_extension(std::string_view file_name);
// Decimal, optionally with one leading "+", fitting in 64 unsigned bits.
std::optional<std::uint64_t> parse_offset(std::string_view text);

// Chosen afresh at every call: "Lumora 作品" in Documents, on Windows only
// after D:\Lumora\作品 and 作品 beside the executable failed their write test.
Outcome<fs::path> choose_works_folder(const Platform& platform);

CommandResult save_work_file(const Platform& platform, const CommandRequest& request);
CommandResult open_works_folder(const Platform& platform, const CommandRequest& request);

}  // namespace lumora
