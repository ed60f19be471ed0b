/*
 * Tests saving uploaded work files in pieces into a work folder inside the works folder. They
 * cover the name, extension and offset rules, every refusal and its text, byte-exact assembly
 * through a hidden .NAME.part file, and the order of fsync and rename calls when the final piece
 * arrives. Other tests check how the works folder is chosen on Windows and Linux, and what opening
 * it does. SaveFixture uses Linux rules, so its works folder is ~/Documents/Lumora 作品 under the
 * temporary root.
 */
#include "works_folder.h"

#include <gtest/gtest.h>

#include <set>

#include "syscall_journal.h"
#include "test_support.h"

namespace lumora {
namespace {

using testing::TempDir;
using testing::pattern_bytes;
using testing::piece;
using testing::read_file;
using testing::write_file;

constexpr std::size_t MiB = 1024 * 1024;

// A Linux-rules platform whose works folder is ~/Documents/Lumora 作品.
struct SaveFixture : ::testing::Test {
  TempDir tmp;
  Platform platform = testing::linux_platform(tmp.path);
  fs::path works = tmp.path / "home/u/Documents/Lumora 作品";

  CommandResult save(const CommandRequest& request) { return save_work_file(platform, request); }
  std::vector<std::uint8_t> bytes(const fs::path& file) {
    auto s = read_file(file);
    return {s.begin(), s.end()};
  }
};

TEST(NameRule, AcceptsOnlyShortPlainAsciiNamesWithoutLeadingDot) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"scene_abc-123", true},     {"a.b.c", true},           {std::string(80, 'a'), true},
      {std::string(81, 'a'), false}, {"", false},             {".hidden", false},
      {"has space", false},        {"a/b", false},            {"a\\b", false},
      {"作品", false},             {std::string("a\0b", 3), false},
  };
  // Names of up to kFolderNameLimit (80) characters are accepted. They may use ASCII letters,
  // digits, dots, underscores and hyphens, but may not begin with a dot. Spaces, slashes,
  // non-ASCII characters and NUL bytes are refused, as is the empty name.
  for (const auto& c : cases) EXPECT_EQ(valid_name(c.name, kFolderNameLimit), c.ok) << c.name;
}

TEST(Extensions, ComparedInLowerCaseBySuffix) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {{"a.jpg", true},  {"A.JPG", true},        {"a.jpeg", true}, {"a.png", true},
               {"a.webp", true}, {"a.ply", true},        {"a.splat", true}, {"a.mp4", true},
               {"info.json", true}, {"a.splat.txt", false}, {"a.gif", false}, {"jpg", false}};
  // Only the last suffix counts, compared in lower case. "a.splat.txt" fails on .txt, and a bare
  // "jpg" has no suffix.
  for (const auto& c : cases) EXPECT_EQ(accepted_extension(c.name), c.ok) << c.name;
}

TEST(Offsets, DecimalWithOptionalPlusFittingSixtyFourBits) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> value;
  } cases[] = {{"0", 0},
               {"+8", 8},
               {"8388608", 8388608},
               {"18446744073709551615", UINT64_MAX},
               {"18446744073709551616", std::nullopt},
               {"99999999999999999999999", std::nullopt},
               {"-1", std::nullopt},
               {"0x10", std::nullopt},
               {"++1", std::nullopt},
               {"+", std::nullopt},
               {"", std::nullopt},
               {" 1", std::nullopt},
               {"1e3", std::nullopt}};
  // The offset is plain decimal with at most one leading +. A value above UINT64_MAX, a minus
  // sign, whitespace, hex, an exponent or a lone + are all refused.
  for (const auto& c : cases) EXPECT_EQ(parse_offset(c.text), c.value) << c.text;
}

TEST_F(SaveFixture, RefusedPiecesAnswerTheirTextAndChangeNoFile) {
  auto header_case = [](std::string folder, std::string file, std::string offset) {
    return piece(std::move(folder), std::move(file), std::move(offset), "1", {1, 2, 3});
  };
  auto without = [](CommandRequest r, const std::string& name) {
    r.headers.erase(name);
    return r;
  };
  auto not_raw = header_case("w", "a.jpg", "0");
  not_raw.raw = false;
  auto too_big = piece("w", "a.jpg", "0", "1", std::vector<std::uint8_t>(16 * MiB + 1));
  struct Case {
    CommandRequest request;
    std::string error;
  } cases[] = {
      {without(header_case("w", "a.jpg", "0"), "x-work-folder"), "缺少 x-work-folder"},
      {header_case("作品", "a.jpg", "0"), "缺少 x-work-folder"},
      {header_case(".w", "a.jpg", "0"), "作品文件夹名不合法"},
      {header_case("w x", "a.jpg", "0"), "作品文件夹名不合法"},
      {header_case("", "a.jpg", "0"), "作品文件夹名不合法"},
      {header_case(std::string(81, 'w'), "a.jpg", "0"), "作品文件夹名不合法"},
      {without(header_case("w", "a.jpg", "0"), "x-file-name"), "缺少 x-file-name"},
      {header_case("w", "照片.jpg", "0"), "缺少 x-file-name"},
      {header_case("w", std::string(117, 'f') + ".jpg", "0"), "文件名不合法"},
      {header_case("w", "a.splat.txt", "0"), "不支持的文件类型"},
      {header_case("w", "a.jpg", "-1"), "分块位置不合法"},
      {header_case("w", "a.jpg", "0x10"), "分块位置不合法"},
      {header_case("w", "a.jpg", "18446744073709551616"), "分块位置不合法"},
      {not_raw, "文件内容缺失"},
      {too_big, "单块过大"},
      {header_case("w", "a.jpg", "8388608"), "缺少前面的分块"},
  };
  for (const auto& c : cases) {
    auto result = save(c.request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.error);
    EXPECT_FALSE(fs::exists(works / "w" / "a.jpg"));
    EXPECT_FALSE(fs::exists(works / "w" / ".a.jpg.part"));
  }
}

TEST_F(SaveFixture, TwentyMegabytesInThreePiecesArriveByteExact) {
  auto file = pattern_bytes(20'000'000, 7);
  auto target = works / "scene_1" / "scene.ply";
  auto partial = works / "scene_1" / ".scene.ply.part";
  // The three pieces are 8 MiB, 8 MiB and 20,000,000 − 16,777,216 = 3,222,784 bytes.
  std::size_t offsets[] = {0, 8 * MiB, 16 * MiB, file.size()};
  for (int i = 0; i < 3; ++i) {
    std::vector<std::uint8_t> body(file.begin() + offsets[i], file.begin() + offsets[i + 1]);
    bool last = i == 2;
    auto result = save(piece("scene_1", "scene.ply", std::to_string(offsets[i]), last ? "1" : "0",
                             std::move(body)));
    ASSERT_TRUE(result.ok) << result.error;
    // Every piece answers with the target's path. The target exists only after the final piece,
    // and until then the partial file's size is the next offset.
    EXPECT_EQ(result.value, target.string());
    EXPECT_EQ(fs::exists(target), last);
    if (!last) EXPECT_EQ(fs::file_size(partial), offsets[i + 1]);
  }
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_TRUE(bytes(target) == file);
}

TEST_F(SaveFixture, RepeatedPieceIsRefusedAndLeavesThePartialFile) {
  auto first = pattern_bytes(1000, 1), second = pattern_bytes(500, 2);
  ASSERT_TRUE(save(piece("w", "v.mp4", "0", "0", first)).ok);
  ASSERT_TRUE(save(piece("w", "v.mp4", "+1000", "0", second)).ok);
  // An offset is accepted only if it equals the current size of the partial file. After 1000 + 500
  // bytes that size is 1500, so a repeat of the piece at 1000 is refused and the partial file is
  // left as it was.
  auto repeat = save(piece("w", "v.mp4", "1000", "0", second));
  EXPECT_EQ(repeat.error, "分块顺序不一致");
  EXPECT_EQ(fs::file_size(works / "w" / ".v.mp4.part"), 1500u);
}

TEST_F(SaveFixture, PieceLimitIsSixteenMebibytes) {
  // Exactly 16 MiB is accepted; one byte more was refused above.
  auto result = save(piece("w", "big.splat", "0", "1", std::vector<std::uint8_t>(16 * MiB, 9)));
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(fs::file_size(works / "w" / "big.splat"), 16 * MiB);
}

TEST_F(SaveFixture, FinalFlagIsExactlyOneOrMissing) {
  struct Case {
    std::optional<std::string> flag;
    bool moved;
  } cases[] = {{"1", true}, {std::nullopt, true}, {"0", false}, {"true", false}, {"", false},
               {"1\x80", true}};  // not printable: counts as missing
  for (const auto& c : cases) {
    auto request = piece("w", "f.png", "0", c.flag.value_or(""), {42});
    if (!c.flag) request.headers.erase("x-chunk-final");
    // Clearing the work folder resets each case, so a partial file left by an earlier case cannot
    // affect the next one.
    fs::remove_all(works / "w");
    ASSERT_TRUE(save(request).ok);
    EXPECT_EQ(fs::exists(works / "w" / "f.png"), c.moved) << c.flag.value_or("<missing>");
    EXPECT_EQ(fs::exists(works / "w" / ".f.png.part"), !c.moved);
  }
}

TEST_F(SaveFixture, UpperCaseExtensionKeepsItsLettersAndInfoJsonIsReplaced) {
  ASSERT_TRUE(save(piece("w", "Photo.JPG", "0", "1", {1})).ok);
  EXPECT_TRUE(fs::exists(works / "w" / "Photo.JPG"));
  ASSERT_TRUE(save(piece("w", "info.json", "0", "1", {'{', '}', '\n', '1'})).ok);
  // The second, shorter info.json replaces the first entirely, with no bytes of the longer content
  // left behind.
  ASSERT_TRUE(save(piece("w", "info.json", "0", "1", {'{', '}'})).ok);
  EXPECT_EQ(read_file(works / "w" / "info.json"), "{}");
}

// Every path under `root` except inside `skip`, relative to `root`.
std::set<std::string> tree(const fs::path& root, const fs::path& skip) {
  // skip itself and everything below it are left out: a path inside skip is relative to it without
  // "..", and skip itself gives ".".
  std::set<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    auto rel = fs::relative(entry.path(), skip);
    if (rel.empty() || *rel.begin() == "..") out.insert(fs::relative(entry.path(), root).string());
  }
  return out;
}

TEST_F(SaveFixture, HostileNamesNeverTouchAnythingOutsideTheWorkFolder) {
  write_file(tmp.path / "outside.jpg", "keep");
  // This first save creates the works folder and w, so the snapshots that follow have something to
  // compare.
  ASSERT_TRUE(save(piece("w", "seed.jpg", "0", "1", {1})).ok);  // works folder exists
  auto before = tree(tmp.path, works);
  // The skip path does not exist, so the whole of w is captured.
  auto before_work = tree(works / "w", tmp.path / "none");
  const std::string hostile[] = {
      "..",        "../x.jpg",          "../../outside.jpg", "/etc/passwd.json",
      "a\\b.jpg",  std::string("a\0.jpg", 6), "x.jpg.",           "x.jpg ",
      std::string(300, 'a') + ".jpg",   "ｘ.jpg",             "\u2024\u2024/x.jpg",
      "a/../../x.jpg",  "~/x.jpg",     "C:\\x.jpg",          "..\\x.jpg",
  };
  for (const auto& name : hostile) {
    // The folder save may succeed, as it does for "x.jpg.", but anything it creates lies inside
    // works, which the outside snapshot leaves out. Every name used as a file name must be
    // refused.
    save(piece(name, "x.jpg", "0", "1", {1}));  // "x.jpg." is a valid folder name
    EXPECT_FALSE(save(piece("w", name, "0", "1", {1})).ok) << name;
  }
  EXPECT_EQ(tree(tmp.path, works), before);
  // w must still hold only what it held before, and the file outside must keep its content.
  EXPECT_EQ(tree(works / "w", tmp.path / "none"), before_work);
  EXPECT_EQ(read_file(tmp.path / "outside.jpg"), "keep");
}

TEST(WorksFolderChoice, FallsBackFromDriveDToExecutableFolderToDocuments) {
  enum Block { none, as_file, write_test_fails };
  struct Case {
    bool drive_d;
    Block d_block, exe_block;
    std::string expected;  // system path
  } cases[] = {
      {true, none, none, "D:\\Lumora\\作品"},
      {false, none, none, "C:\\Program Files\\Lumora\\作品"},
      {true, as_file, none, "C:\\Program Files\\Lumora\\作品"},
      {true, write_test_fails, none, "C:\\Program Files\\Lumora\\作品"},
      {false, none, as_file, "C:\\Users\\u\\Documents\\Lumora 作品"},
      {true, as_file, write_test_fails, "C:\\Users\\u\\Documents\\Lumora 作品"},
  };
  for (const auto& c : cases) {
    // D:\Lumora\作品 is used when drive D exists and can be written. A file in its place, or a
    // .write-test folder that blocks the write test, moves the choice to the executable's folder,
    // and then to Documents.
    TempDir tmp;
    auto platform = testing::windows_platform(tmp.path);
    auto block = [&](const fs::path& folder, Block how) {
      if (how == as_file) write_file(folder, "not a folder");
      if (how == write_test_fails) fs::create_directories(folder / ".write-test");
    };
    if (c.drive_d) fs::create_directories(platform.resolve("D:\\"));
    block(platform.resolve("D:\\Lumora\\作品"), c.d_block);
    block(platform.resolve("C:\\Program Files\\Lumora\\作品"), c.exe_block);
    auto chosen = choose_works_folder(platform);
    ASSERT_TRUE(chosen) << chosen.error;
    EXPECT_EQ(*chosen, platform.resolve(c.expected)) << c.expected;
    // The write test leaves no .write-test file behind.
    EXPECT_FALSE(fs::is_regular_file(*chosen / ".write-test"));
  }
}

// Beside the executable is the build or install tree: never the works folder on Linux.
TEST(WorksFolderChoice, LinuxUsesTheXdgDocumentsFolderEvenBesideAWritableExecutable) {
  struct Case {
    std::optional<std::string> user_dirs;  // content of ~/.config/user-dirs.dirs
    std::string expected;                  // below the root
  } cases[] = {
      {std::nullopt, "home/u/Documents/Lumora 作品"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "home/u/Dokumente/Lumora 作品"},
      {"# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"/data/docs\"\n", "data/docs/Lumora 作品"},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    auto platform = testing::linux_platform(tmp.path);
    // The file's comment lines are skipped. $HOME is expanded, and an absolute value is used as it
    // stands, resolved under the root.
    if (c.user_dirs) write_file(tmp.path / "home/u/.config/user-dirs.dirs", *c.user_dirs);
    auto chosen = choose_works_folder(platform);
    ASSERT_TRUE(chosen) << chosen.error;
    EXPECT_EQ(*chosen, tmp.path / c.expected);
    EXPECT_TRUE(fs::is_directory(*chosen));
    // The folder is created, and nothing appears in exe_dir.
    EXPECT_TRUE(fs::is_empty(*platform.exe_dir)) << "something was made beside the executable";
  }
}

TEST(WorksFolderChoice, LinuxFailsWithoutAHomeFolder) {
  TempDir tmp;
  auto platform = testing::linux_platform(tmp.path);
  platform.env.erase("HOME");
  EXPECT_EQ(choose_works_folder(platform).error, "无法确定文档文件夹");
  // Saving a piece fails with the same text, because saving first chooses the works folder.
  EXPECT_EQ(save_work_file(platform, piece("w", "a.jpg", "0", "1", {1})).error, "无法确定文档文件夹");
  EXPECT_TRUE(fs::is_empty(*platform.exe_dir));
}

// A finished file is on the disk before it takes the target's name, and the
// rename is made durable in its folder.
TEST_F(SaveFixture, FinalPieceSyncsTheFileBeforeTheRenameAndTheFoldersAfter) {
  ASSERT_TRUE(save(piece("w", "scene.ply", "0", "0", {1, 2})).ok);
  // canonical resolves the path the same way the /proc links read by the journal do, so the paths
  // compare equal.
  const auto folder = fs::canonical(works);
  const auto partial = folder / "w" / ".scene.ply.part", target = folder / "w" / "scene.ply";
  // The journal opens after the first piece, so it records only the final save.
  testing::SyscallJournal journal;
  ASSERT_TRUE(save(piece("w", "scene.ply", "2", "1", {3})).ok);
  using Record = testing::SyscallRecord;
  // The order is: sync the partial file, rename it, then sync w and the works folder so that the
  // rename itself is made durable.
  EXPECT_EQ(journal.records(), (std::vector<Record>{{"fsync", partial.string(), ""},
                                                    {"rename", partial.string(), target.string()},
                                                    {"fsync", (folder / "w").string(), ""},
                                                    {"fsync", folder.string(), ""}}));
  EXPECT_EQ(read_file(target), std::string("\1\2\3"));
}

TEST_F(SaveFixture, OpenWorksFolderOpensAnExistingWorkFolderElseTheWorksFolder) {
  auto opened = testing::record_opened(platform);
  fs::create_directories(works / "scene_1");
  struct Case {
    nlohmann::json args;
    fs::path expected;
  } cases[] = {{{{"folder", "scene_1"}}, works / "scene_1"},
               {{{"folder", "scene_unknown"}}, works},
               {{{"folder", nullptr}}, works},
               {nlohmann::json::object(), works},
               {{{"folder", "../app"}}, works}};
  for (const auto& c : cases) {
    CommandRequest request;
    request.args = c.args;
    auto result = open_works_folder(platform, request);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.value, c.expected.string());
    EXPECT_EQ(opened->back(), c.expected);
  }
  platform.open_folder = [](const fs::path&) { return std::optional<std::string>("opener broke"); };
  // An error from the opener is returned as the command's error.
  EXPECT_EQ(open_works_folder(platform, {}).error, "opener broke");
}

}  // namespace
}  // namespace lumora
