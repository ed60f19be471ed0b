// Tickets: what is refused, what is kept, numbers that continue after a
// restart, files only the service's user can read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "atomic_file.h"
#include "ticket_store.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A random suffix keeps separate runs from sharing a folder.
fs::path fresh_dir() {
  std::random_device random;
  const fs::path dir = fs::temp_directory_path() / ("lumora-tickets-" + std::to_string(random()));
  fs::create_directories(dir);
  return dir;
}

// A body that passes ticket_from_body, plus a job_token that the store test later expects to be
// dropped.
json ticket_body() {
  return {{"title", "场景打不开"},
          {"summary", "作品库里打开作品一直转圈"},
          {"user_note", "打不开"},
          {"page", "gallery"},
          {"errors", {"作品下载失败（500）。请重试，已有作品不会丢失。"}},
          {"diagnostics", {{"网络", "在线"}}},
          {"conversation", {{{"role", "user"}, {"content", "打不开"}}}},
          {"job_token", "should-not-be-kept"}};
}

mode_t mode_of(const fs::path& path) {
  // Value-initialised, so a failed stat reports mode 0 and the checks fail.
  struct stat info{};
  ::stat(path.c_str(), &info);
  // Keeps only the permission bits, so results compare against 0700 or 0600.
  return info.st_mode & 0777;
}

TEST(TicketBody, RefusesBadAndOversizedBodiesInChinese) {
  json with_picture = ticket_body();
  with_picture["summary"] = "见截图 data:image/jpeg;base64,AAAA";
  json wrong_type = ticket_body();
  wrong_type["errors"] = "一条";
  json escaped_picture = ticket_body();
  escaped_picture["conversation"][0]["content"] = "见截图 DATA:image/svg+xml;base64,AAAA";
  json long_note = ticket_body();
  // A user_note of kMaxTicketBytes alone pushes the dumped body over the limit, giving 413 rather
  // than 400.
  long_note["user_note"] = std::string(kMaxTicketBytes, 'a');
  // Each case holds a trace name, a raw body and the expected HTTP status.
  const std::vector<std::tuple<const char*, std::string, int>> cases = {
      {"not JSON", "工单", 400},
      {"not an object", "[1, 2]", 400},
      {"too long", long_note.dump(), 413},
      {"a picture", with_picture.dump(), 400},
      {"a picture in a conversation", escaped_picture.dump(), 400},
      {"a picture behind a JSON escape", R"({"summary": "data\u003aimage/png;base64,AAAA"})", 400},
      {"a field of the wrong type", wrong_type.dump(), 400},
      {"nothing said", json{{"page", "home"}, {"title", "  "}}.dump(), 400},
  };
  for (const auto& [name, body, status] : cases) {
    SCOPED_TRACE(name);
    const auto ticket = ticket_from_body(body);
    ASSERT_TRUE(std::holds_alternative<Refusal>(ticket));
    EXPECT_EQ(std::get<Refusal>(ticket).status, status);
    // Every refusal detail must mention 工单 or JSON, so the message shown is the Chinese one.
    EXPECT_TRUE(std::get<Refusal>(ticket).detail.find("工单") != std::string::npos ||
                std::get<Refusal>(ticket).detail.find("JSON") != std::string::npos);
  }
}

// The first store files tickets 1 and 2 and is destroyed; a new store on the same folder must give
// 3, so numbering is read from disk.
TEST(TicketStore, NumbersTicketsInOrderAcrossRestarts) {
  const fs::path dir = fresh_dir();
  {
    TicketStore store(dir / "tickets");
    for (int64_t expected : {1, 2}) {
      auto ticket = ticket_from_body(ticket_body().dump());
      ASSERT_TRUE(std::holds_alternative<json>(ticket));
      const auto filed = store.file(std::get<json>(ticket));
      ASSERT_TRUE(std::holds_alternative<int64_t>(filed));
      EXPECT_EQ(std::get<int64_t>(filed), expected);
    }
  }
  TicketStore again(dir / "tickets");
  const auto filed = again.file(std::get<json>(ticket_from_body(ticket_body().dump())));
  ASSERT_TRUE(std::holds_alternative<int64_t>(filed));
  EXPECT_EQ(std::get<int64_t>(filed), 3);

  // The ticket number is zero-padded to six digits in the file name.
  const fs::path third = dir / "tickets" / "000003.json";
  EXPECT_EQ(mode_of(dir / "tickets"), 0700u);
  EXPECT_EQ(mode_of(third), 0600u);
  // read_file comes from atomic_file.h.
  const json stored = json::parse(read_file(third));
  EXPECT_EQ(stored["ticket"], 3);
  EXPECT_EQ(stored["title"], "场景打不开");
  EXPECT_EQ(stored["conversation"][0]["content"], "打不开");
  // job_token is stripped and a received field is added by the time the ticket is filed.
  EXPECT_FALSE(stored.contains("job_token"));
  EXPECT_TRUE(stored.contains("received"));
  fs::remove_all(dir);
}

TEST(TicketBody, SecretsAreRedactedBeforeAnythingIsStored) {
  json body = ticket_body();
  // Each value planted here matches a secret pattern the redactor must hide. The check is on the
  // JSON ticket_from_body returns, so redaction happens before file() ever runs.
  body["user_note"] = "我的密码：hunter2，key 是 sk-abcdefghijklmnopqrst";
  body["conversation"] = {{{"role", "user"},
                           {"content", "令牌 " + std::string(64, 'e') + " 链接 https://a.test/x?sig=1"}}};
  body["errors"] = {"Authorization: Bearer abc.def"};
  const auto ticket = ticket_from_body(body.dump());
  ASSERT_TRUE(std::holds_alternative<json>(ticket));
  const std::string stored = std::get<json>(ticket).dump();
  for (const char* secret : {"hunter2", "sk-abcdefghij", "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee",
                             "a.test", "abc.def"}) {
    EXPECT_EQ(stored.find(secret), std::string::npos) << secret;
  }
  // A password is replaced by a marker, not just removed.
  EXPECT_NE(stored.find("[密码已隐藏]"), std::string::npos);
}

TEST(TicketStore, KeepsTheNewestAndNeverClosesTheDesk) {
  const fs::path dir = fresh_dir() / "tickets";
  fs::create_directories(dir);
  // A leftover .tmp file stands for an interrupted write.
  write_file_atomically(dir / "000007.json.tmp", std::string("half a ticket"));
  // The second argument limits how many tickets are kept, here 3.
  TicketStore store(dir, 3);
  // Constructing the store removes the leftover temporary file.
  EXPECT_FALSE(fs::exists(dir / "000007.json.tmp"));
  // Numbering still starts at 1, so the leftover 000007 temporary file does not count.
  for (int64_t expected = 1; expected <= 7; ++expected) {
    const auto filed = store.file(std::get<json>(ticket_from_body(ticket_body().dump())));
    ASSERT_TRUE(std::holds_alternative<int64_t>(filed));
    EXPECT_EQ(std::get<int64_t>(filed), expected);
  }
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(dir)) kept.push_back(entry.path().filename());
  std::sort(kept.begin(), kept.end());
  // Only the newest three remain. Older tickets are pruned, and filing is never refused for being
  // full.
  EXPECT_EQ(kept, (std::vector<std::string>{"000005.json", "000006.json", "000007.json"}));
  fs::remove_all(dir.parent_path());
}

TEST(TicketStore, AFolderThatCannotBeMadeRefusesInChinese) {
  const fs::path dir = fresh_dir();
  // A regular file named blocked makes it impossible to create any folder beneath it.
  write_file_atomically(dir / "blocked", std::string("a file where the folder should be"));
  // Construction does not fail; the refusal comes only when file() runs.
  TicketStore store(dir / "blocked" / "tickets");
  const auto filed = store.file(std::get<json>(ticket_from_body(ticket_body().dump())));
  ASSERT_TRUE(std::holds_alternative<Refusal>(filed));
  EXPECT_EQ(std::get<Refusal>(filed).status, 500);
  EXPECT_EQ(std::get<Refusal>(filed).detail, "工单暂时无法保存，请稍后重试。");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lumora
