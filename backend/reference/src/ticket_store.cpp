/*
 * Validates support-ticket request bodies and stores them as numbered JSON files. ticket_from_body
 * refuses oversized bodies, non-objects and any body with an image data URL. It then copies only
 * the listed text fields and three lists, redacting and cutting each, and demands non-blank text
 * in one of four fields. TicketStore::file runs under a mutex and scans the folder once for
 * existing numbers, keeping them in kept_ and last_. It then deletes the oldest files to leave
 * room for keep_ tickets, stamps the next number and time, and writes atomically. After the first
 * scan the folder is not read again, so only this store's own writes update the counters.
 */
#include "ticket_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "assist_request.h"
#include "json_body.h"
#include "redaction.h"

namespace lumora {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* const kTooLong = "工单内容过长，请精简后再提交。";
const char* const kNoImages = "工单不能附带图片，请只用文字描述问题。";
const char* const kEmpty = "工单内容为空，请描述遇到的问题。";
const char* const kNotSaved = "工单暂时无法保存，请稍后重试。";

struct TextField {
  const char* name;
  size_t max_chars;
};
// The allowed text fields and their character limits; body keys not listed here are dropped.
constexpr std::array<TextField, 11> kTextFields = {{
    {"title", 200}, {"summary", 1200}, {"steps", 1200}, {"expected", 1200},
    {"actual", 1200}, {"tried", 1200}, {"severity", 32}, {"category", 32},
    {"user_note", 1200}, {"page", 32}, {"ua", 300},
}};

std::string bad_field(const char* name) { return std::string("工单字段无效：") + name + "。"; }

// A text as stored: redacted, then cut. The redaction reads a little past the
// cut, so a key that straddles it is still recognised.
std::string stored_text(const std::string& text, size_t max_chars) {
  // Example with a limit of 200: the text is cut to 264, redacted, then cut to 200.
  return cut_utf8(redact(cut_utf8(text, max_chars + 64)), max_chars);
}

// Takes a copy by value and lower-cases ASCII letters in it, so "DATA:Image/" also matches.
bool names_data_image(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("data:image/") != std::string::npos;
}

// Whether any text in `value`, keys included, is an image's data URL once
// its JSON escapes are decoded.
bool holds_data_image(const json& value) {
  // Objects and arrays are searched recursively; numbers, booleans and null never match.
  if (value.is_string()) return names_data_image(value.get<std::string>());
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      if (names_data_image(key) || holds_data_image(item)) return true;
    }
  }
  if (value.is_array()) {
    for (const auto& item : value) {
      if (holds_data_image(item)) return true;
    }
  }
  return false;
}

// Absent or null fields are skipped. The first non-string field refuses the whole ticket.
std::optional<std::string> copy_texts(const json& body, json& ticket) {
  for (const auto& field : kTextFields) {
    const auto it = body.find(field.name);
    if (it == body.end() || it->is_null()) continue;
    if (!it->is_string()) return bad_field(field.name);
    ticket[field.name] = stored_text(it->get<std::string>(), field.max_chars);
  }
  return std::nullopt;
}

std::optional<std::string> copy_lists(const json& body, json& ticket) {
  if (const auto it = body.find("errors"); it != body.end() && !it->is_null()) {
    // At most 20 errors, all strings, each stored to 300 characters.
    if (!it->is_array() || it->size() > 20) return bad_field("errors");
    for (const auto& error : *it) {
      if (!error.is_string()) return bad_field("errors");
      ticket["errors"].push_back(stored_text(error.get<std::string>(), 300));
    }
  }
  if (const auto it = body.find("diagnostics"); it != body.end() && !it->is_null()) {
    // At most 16 string entries. Keys are cut to 40, so two keys equal after cutting become one
    // entry, and the later value wins.
    if (!it->is_object() || it->size() > 16) return bad_field("diagnostics");
    ticket["diagnostics"] = json::object();
    for (const auto& [key, value] : it->items()) {
      if (!value.is_string()) return bad_field("diagnostics");
      ticket["diagnostics"][stored_text(key, 40)] = stored_text(value.get<std::string>(), 400);
    }
  }
  if (const auto it = body.find("conversation"); it != body.end() && !it->is_null()) {
    // At most 12 turns, each with string role and content; the role is only cut to 16, not
    // redacted.
    if (!it->is_array() || it->size() > 12) return bad_field("conversation");
    for (const auto& turn : *it) {
      if (!turn.is_object() || !turn.contains("role") || !turn.contains("content") ||
          !turn["role"].is_string() || !turn["content"].is_string()) {
        return bad_field("conversation");
      }
      ticket["conversation"].push_back({{"role", cut_utf8(turn["role"].get<std::string>(), 16)},
                                        {"content", stored_text(turn["content"].get<std::string>(), 600)}});
    }
  }
  return std::nullopt;
}

// Only these four fields count, and whitespace-only text is empty. get_ref is sound because
// copy_texts stores only strings.
bool says_something(const json& ticket) {
  for (const char* name : {"title", "summary", "actual", "user_note"}) {
    if (ticket.contains(name) &&
        ticket[name].get_ref<const std::string&>().find_first_not_of(" \t\r\n") != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::string utc_now() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// Zero-padded to six digits: 12 gives "000012.json"; larger numbers simply widen.
std::string file_name(int64_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "%06lld.json", static_cast<long long>(number));
  return name;
}

// The number of a ticket file name ("000012.json"), or -1.
int64_t number_of(const std::string& name) {
  // The minimum length of 11 demands six or more characters before ".json". A parsed sign like
  // "-00005.json" passes here, and read_folder then drops non-positive numbers.
  if (!name.ends_with(".json") || name.size() < 11) return -1;
  int64_t number = -1;
  const char* end = name.data() + name.size() - 5;
  const auto [stop, ec] = std::from_chars(name.data(), end, number);
  return ec == std::errc() && stop == end ? number : -1;
}

// Writes `bytes` to `path` through an owner-only temporary file, synced before
// the rename, so a reader finds either no ticket or the whole of it.
bool write_private_file(const fs::path& path, const std::string& bytes) {
  // The ".json.tmp" suffix is what the constructor deletes on start.
  const fs::path tmp = path.string() + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // A write error or a zero-byte write stops the loop, and the length check below then fails.
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool ok = written == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Syncing the directory makes the rename itself durable; failure here is ignored.
  if (const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

std::variant<json, Refusal> ticket_from_body(std::string_view body) {
  // The size limit is checked before any parsing.
  if (body.size() > kMaxTicketBytes) return Refusal{413, kTooLong};
  const auto parsed = json_object_body(body);
  if (!parsed) return Refusal{400, kNotJsonObject};
  // The image check covers the whole parsed body, including keys later dropped.
  if (holds_data_image(*parsed)) return Refusal{400, kNoImages};
  json ticket = json::object();
  if (auto error = copy_texts(*parsed, ticket)) return Refusal{400, *error};
  if (auto error = copy_lists(*parsed, ticket)) return Refusal{400, *error};
  if (!says_something(ticket)) return Refusal{400, kEmpty};
  return ticket;
}

// Removes temporary files left by interrupted writes; errors are ignored.
TicketStore::TicketStore(fs::path dir, size_t keep) : dir_(std::move(dir)), keep_(keep) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_, ec)) {
    if (entry.path().filename().string().ends_with(".json.tmp")) fs::remove(entry.path(), ec);
  }
}

void TicketStore::read_folder() {
  std::error_code ec;
  std::vector<int64_t> numbers;
  for (const auto& entry : fs::directory_iterator(dir_, ec)) {
    if (const int64_t number = number_of(entry.path().filename().string()); number > 0) {
      numbers.push_back(number);
    }
  }
  std::sort(numbers.begin(), numbers.end());
  kept_.assign(numbers.begin(), numbers.end());
  // last_ continues from the highest number on disk, or 0, so the first ticket is 1.
  last_ = numbers.empty() ? 0 : numbers.back();
  read_ = true;
}

// kept_ is ascending, so the front is always the oldest file.
void TicketStore::remove_oldest_beyond(size_t count) {
  std::error_code ec;
  while (kept_.size() > count) {
    fs::remove(dir_ / file_name(kept_.front()), ec);
    kept_.pop_front();
  }
}

std::variant<int64_t, Refusal> TicketStore::file(json ticket) {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (::chmod(dir_.c_str(), 0700) != 0) return Refusal{500, kNotSaved};
  if (!read_) read_folder();
  // Example: with keep_ of 100 and 100 kept, one file goes, leaving 99 plus the new ticket.
  remove_oldest_beyond(keep_ - 1);
  const int64_t number = last_ + 1;
  ticket["ticket"] = number;
  ticket["received"] = utc_now();
  // Indent 2 without ASCII escaping; invalid UTF-8 is replaced instead of throwing.
  const std::string bytes = ticket.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  if (!write_private_file(dir_ / file_name(number), bytes)) return Refusal{500, kNotSaved};
  // The counters advance only after a successful write, so a failed attempt's number is reused.
  last_ = number;
  kept_.push_back(number);
  return number;
}

}  // namespace lumora
