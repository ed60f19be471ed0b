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

namespace lumora {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* const kTooLong = "工单内容过长，请精简后再提交。";
const char* const kNoImages = "工单不能附带图片，请只用文字描述问题。";
const char* const kEmpty = "工单内容为空，请描述遇到的问题。";
const char* const kFull = "工单数量已达上限，请联系开发者清理后再提交。";
const char* const kNotSaved = "工单暂时无法保存，请稍后重试。";

struct TextField {
  const char* name;
  size_t max_chars;
};
constexpr std::array<TextField, 11> kTextFields = {{
    {"title", 200}, {"summary", 1200}, {"steps", 1200}, {"expected", 1200},
    {"actual", 1200}, {"tried", 1200}, {"severity", 32}, {"category", 32},
    {"user_note", 1200}, {"page", 32}, {"ua", 300},
}};

std::string bad_field(const char* name) { return std::string("工单字段无效：") + name + "。"; }

std::optional<std::string> copy_texts(const json& body, json& ticket) {
  for (const auto& field : kTextFields) {
    const auto it = body.find(field.name);
    if (it == body.end() || it->is_null()) continue;
    if (!it->is_string()) return bad_field(field.name);
    ticket[field.name] = cut_utf8(it->get<std::string>(), field.max_chars);
  }
  return std::nullopt;
}

std::optional<std::string> copy_lists(const json& body, json& ticket) {
  if (const auto it = body.find("errors"); it != body.end() && !it->is_null()) {
    if (!it->is_array() || it->size() > 20) return bad_field("errors");
    for (const auto& error : *it) {
      if (!error.is_string()) return bad_field("errors");
      ticket["errors"].push_back(cut_utf8(error.get<std::string>(), 300));
    }
  }
  if (const auto it = body.find("diagnostics"); it != body.end() && !it->is_null()) {
    if (!it->is_object() || it->size() > 16) return bad_field("diagnostics");
    ticket["diagnostics"] = json::object();
    for (const auto& [key, value] : it->items()) {
      if (!value.is_string()) return bad_field("diagnostics");
      ticket["diagnostics"][cut_utf8(key, 40)] = cut_utf8(value.get<std::string>(), 400);
    }
  }
  if (const auto it = body.find("conversation"); it != body.end() && !it->is_null()) {
    if (!it->is_array() || it->size() > 12) return bad_field("conversation");
    for (const auto& turn : *it) {
      if (!turn.is_object() || !turn.contains("role") || !turn.contains("content") ||
          !turn["role"].is_string() || !turn["content"].is_string()) {
        return bad_field("conversation");
      }
      ticket["conversation"].push_back({{"role", cut_utf8(turn["role"].get<std::string>(), 16)},
                                        {"content", cut_utf8(turn["content"].get<std::string>(), 600)}});
    }
  }
  return std::nullopt;
}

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

std::string file_name(int64_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "%06lld.json", static_cast<long long>(number));
  return name;
}

// The number of a ticket file name ("000012.json"), or -1.
int64_t number_of(const std::string& name) {
  if (!name.ends_with(".json") || name.size() < 11) return -1;
  int64_t number = -1;
  const char* end = name.data() + name.size() - 5;
  const auto [stop, ec] = std::from_chars(name.data(), end, number);
  return ec == std::errc() && stop == end ? number : -1;
}

// Writes `bytes` to `path` through an owner-only temporary file, synced before
// the rename, so a reader finds either no ticket or the whole of it.
bool write_private_file(const fs::path& path, const std::string& bytes) {
  const fs::path tmp = path.string() + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool ok = written == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  if (const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

std::variant<json, Refusal> ticket_from_body(std::string_view body) {
  if (body.size() > kMaxTicketBytes) return Refusal{413, kTooLong};
  const auto parsed = json_object_body(body);
  if (!parsed) return Refusal{400, kNotJsonObject};
  if (body.find("data:image/") != std::string_view::npos) return Refusal{400, kNoImages};
  json ticket = json::object();
  if (auto error = copy_texts(*parsed, ticket)) return Refusal{400, *error};
  if (auto error = copy_lists(*parsed, ticket)) return Refusal{400, *error};
  if (!says_something(ticket)) return Refusal{400, kEmpty};
  return ticket;
}

TicketStore::TicketStore(fs::path dir) : dir_(std::move(dir)) {}

int64_t TicketStore::last_number() const {
  int64_t last = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_, ec)) {
    last = std::max(last, number_of(entry.path().filename().string()));
  }
  return last;
}

std::variant<int64_t, Refusal> TicketStore::file(json ticket) {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (::chmod(dir_.c_str(), 0700) != 0) return Refusal{500, kNotSaved};
  if (last_ < 0) last_ = last_number();
  if (last_ >= kMaxTickets) return Refusal{507, kFull};
  const int64_t number = last_ + 1;
  ticket["ticket"] = number;
  ticket["received"] = utc_now();
  const std::string bytes = ticket.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  if (!write_private_file(dir_ / file_name(number), bytes)) return Refusal{500, kNotSaved};
  last_ = number;
  return number;
}

}  // namespace lumora
