/*
 * Implements the works-folder commands. save_work_file checks a piece's headers, picks the works
 * folder, writes the body into a hidden ".part" file in the work's subfolder and, on the final
 * piece, syncs it, renames it onto the target and syncs both folders. Pieces must arrive in order:
 * each offset must equal the partial file's current size, and offset 0 starts it through create.
 * open_works_folder opens the works folder or one of its existing subfolders in the file manager.
 */
#include "works_folder.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "output_file.h"
#include "system_text.h"

namespace lumora {

namespace {

// Matched as case-insensitive suffixes, so "scan.PLY" passes but "scan.ply.txt" does not.
constexpr std::array<std::string_view, 8> kExtensions = {
    ".jpg", ".jpeg", ".png", ".webp", ".ply", ".splat", ".mp4", ".json"};

// No slash or backslash is allowed, so a valid name stays one path component inside its parent.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_';
}

bool printable_ascii(std::string_view value) {
  // Tab and 0x20 through 0x7E only; any control byte or byte above 0x7E rejects the whole header.
  return std::all_of(value.begin(), value.end(),
                     [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

// A header counts only when present and printable ASCII.
std::optional<std::string_view> header(const CommandRequest& request, const std::string& name) {
  auto it = request.headers.find(name);
  if (it == request.headers.end() || !printable_ascii(it->second)) return std::nullopt;
  return std::string_view(it->second);
}

// Windows tries D: and the executable's folder before Documents. Linux goes
// straight to Documents: beside the executable is a build or install tree,
// which is cleaned or replaced along with the program.
std::vector<fs::path> works_folder_candidates(const Platform& platform) {
  std::vector<fs::path> candidates;
  if (platform.rules != Rules::windows) return candidates;
  std::error_code ec;
  // The error_code form gives false instead of throwing when the drive is absent or unreadable.
  if (fs::is_directory(platform.resolve("D:\\"), ec)) {
    candidates.push_back(platform.resolve("D:\\Lumora\\作品"));
  }
  if (platform.exe_dir) candidates.push_back(*platform.exe_dir / u8"作品");
  return candidates;
}

bool passes_write_test(const fs::path& folder) {
  // Creating a real file tests writability directly; a failed removal of the probe is ignored.
  const auto probe = folder / ".write-test";
  if (!OutputFile::create(probe)) return false;
  std::error_code ec;
  fs::remove(probe, ec);
  return true;
}

// Opens the partial file where this piece belongs; refuses pieces out of order.
Outcome<OutputFile> open_partial(const fs::path& partial, std::uint64_t offset) {
  // Later pieces, e.g. of 16 MiB each, must arrive at offsets 0, 16777216, 33554432 and so on.
  if (offset == 0) return OutputFile::create(partial);
  std::error_code ec;
  const auto size = fs::file_size(partial, ec);
  if (ec) return Outcome<OutputFile>::fail("缺少前面的分块");
  if (size != offset) return Outcome<OutputFile>::fail("分块顺序不一致");
  return OutputFile::append_to(partial);
}

struct PieceHeaders {
  std::string folder, file;
  std::uint64_t offset = 0;
  // True by default, so a request without x-chunk-final carries a whole file in one piece.
  bool final = true;
};

// Checks the headers and the body in their fixed order.
Outcome<PieceHeaders> read_piece_headers(const CommandRequest& request) {
  using Result = Outcome<PieceHeaders>;
  PieceHeaders piece;
  auto folder = header(request, "x-work-folder");
  if (!folder) return Result::fail("缺少 x-work-folder");
  if (!valid_name(*folder, kFolderNameLimit)) return Result::fail("作品文件夹名不合法");
  auto file = header(request, "x-file-name");
  if (!file) return Result::fail("缺少 x-file-name");
  if (!valid_name(*file, kFileNameLimit)) return Result::fail("文件名不合法");
  if (!accepted_extension(*file)) return Result::fail("不支持的文件类型");
  // A missing offset header counts as 0, and so does a non-printable one, since header() returns
  // nullopt for it.
  auto offset = parse_offset(header(request, "x-chunk-offset").value_or("0"));
  if (!offset) return Result::fail("分块位置不合法");
  auto final_flag = header(request, "x-chunk-final");
  if (!request.raw) return Result::fail("文件内容缺失");
  if (request.body_over_limit || request.body.size() > kMaxPieceBytes) return Result::fail("单块过大");
  piece.folder = *folder;
  piece.file = *file;
  piece.offset = *offset;
  // When the header is present only the exact value "1" marks the last piece; "true" or "0" both
  // mean more pieces follow.
  piece.final = !final_flag || *final_flag == "1";
  return Result::ok(std::move(piece));
}

}  // namespace

bool valid_name(std::string_view name, std::size_t limit) {
  // For example "scan_01.ply" passes, while ".hidden", "a/b" and "" fail.
  return !name.empty() && name.size() <= limit && name.front() != '.' &&
         std::all_of(name.begin(), name.end(), is_name_char);
}

bool accepted_extension(std::string_view file_name) {
  auto lower = ascii_lower(std::string(file_name));
  return std::any_of(kExtensions.begin(), kExtensions.end(),
                     [&](std::string_view ext) { return lower.ends_with(ext); });
}

std::optional<std::uint64_t> parse_offset(std::string_view text) {
  // One leading '+' is dropped, so "+" alone ends up empty and is rejected; a second '+' fails the
  // digit check.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Checks before multiplying: value*10+digit fits only while value ≤ (UINT64_MAX−digit)/10, so
    // 18446744073709551615 parses but 18446744073709551616 gives nullopt.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

Outcome<fs::path> choose_works_folder(const Platform& platform) {
  for (const auto& candidate : works_folder_candidates(platform)) {
    std::error_code ec;
    // Each candidate is created and write-tested; any failure moves on to the next one and finally
    // to Documents.
    fs::create_directories(candidate, ec);
    if (!ec && passes_write_test(candidate)) return Outcome<fs::path>::ok(candidate);
  }
  auto documents = platform.documents_dir();
  if (!documents) return documents;
  auto folder = *documents / u8"Lumora 作品";
  std::error_code ec;
  // Documents is not write-tested; only a failure to create the folder there is reported.
  fs::create_directories(folder, ec);
  if (ec) return Outcome<fs::path>::fail(ec.message());
  return Outcome<fs::path>::ok(folder);
}

CommandResult save_work_file(const Platform& platform, const CommandRequest& request) {
  auto piece = read_piece_headers(request);
  if (!piece) return CommandResult::failure(piece.error);
  auto works = choose_works_folder(platform);
  if (!works) return CommandResult::failure(works.error);

  auto work_folder = *works / piece->folder;
  std::error_code ec;
  fs::create_directories(work_folder, ec);
  if (ec) return CommandResult::failure(ec.message());
  auto target = work_folder / piece->file;
  // The partial file sits beside its target under a hidden name: "scan.ply" is written to
  // ".scan.ply.part".
  auto partial = work_folder / ("." + piece->file + ".part");

  auto file = open_partial(partial, piece->offset);
  if (!file) return CommandResult::failure(file.error);
  auto write_error = file.value->write(request.body);
  // The whole file reaches the disk before it takes the target's name, so a
  // crash leaves the previous file or the new one, never a torn one.
  if (!write_error && piece->final) write_error = file.value->sync();
  // The file is closed even after a write error; a close failure is reported only when writing and
  // syncing succeeded.
  if (auto close_error = file.value->close(); close_error && !write_error) write_error = close_error;
  if (write_error) return CommandResult::failure(*write_error);
  // A non-final piece answers with the target path although that file does not exist yet.
  if (!piece->final) return CommandResult::success(path_text(target));

  if (auto error = move_onto(partial, target)) return CommandResult::failure(*error);
  // Syncing the work folder records the rename; syncing the works folder records the work folder's
  // own entry when it was just created.
  for (const auto& folder : {work_folder, *works}) {
    if (auto error = sync_folder(folder)) return CommandResult::failure(*error);
  }
  return CommandResult::success(path_text(target));
}

CommandResult open_works_folder(const Platform& platform, const CommandRequest& request) {
  auto works = choose_works_folder(platform);
  if (!works) return CommandResult::failure(works.error);
  fs::path folder = *works;
  // Args that are not an object, or a folder that is not a string, a valid name or an existing
  // subfolder, fall back to the works folder itself instead of failing.
  auto name = request.args.is_object() ? request.args.value("folder", nlohmann::json())
                                        : nlohmann::json();
  std::error_code ec;
  if (name.is_string() && valid_name(name.get<std::string>(), kFolderNameLimit) &&
      fs::is_directory(*works / name.get<std::string>(), ec)) {
    folder = *works / name.get<std::string>();
  }
  if (auto error = platform.open_folder(folder)) return CommandResult::failure(*error);
  return CommandResult::success(path_text(folder));
}

}  // namespace lumora
