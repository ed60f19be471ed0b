/*
 * Tests the local engine installer command: how the status file is read back, the Windows launch
 * line, and, on Linux rules with a real shell script, the start, status and cancel actions. The
 * fixture's script records its arguments, its stderr line, its own and its background child's
 * process ids, and a status file. With these the tests can check what the host passed and that
 * whole process trees end. Every action goes through run_installer_action with one shared
 * EngineState, and TearDown calls end_children so that no script outlives a test.
 */
#include "engine_installer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "local_engine.h"
#include "syscall_journal.h"
#include "test_support.h"

namespace lumora {
namespace {

using testing::TempDir;
using testing::write_file;

// Wraps any JSON value, not only strings, as the action argument of a local_engine_install
// request, so malformed actions reach the same entry point as valid ones.
CommandRequest action(nlohmann::json value) {
  CommandRequest r;
  r.name = "local_engine_install";
  r.args = {{"action", std::move(value)}};
  return r;
}

TEST(InstallStatus, ReadBackOnlyAsUtf8Text) {
  TempDir tmp;
  auto file = tmp.path / "install-status.json";
  // A missing file and bytes that are not valid UTF-8 (UTF-16 text, a broken two-byte sequence)
  // read back as null. Valid UTF-8 comes back verbatim as a JSON string, with any byte-order mark
  // kept, and an empty file reads back as an empty string rather than null.
  struct Case {
    std::optional<std::string> bytes;
    nlohmann::json status;
  } cases[] = {
      {std::nullopt, nullptr},
      {R"({"state":"running","label":"下载"})", R"({"state":"running","label":"下载"})"},
      {"\xEF\xBB\xBF{}", "\xEF\xBB\xBF{}"},               // the byte-order mark is passed on
      {std::string("\xFF\xFE{\0}\0", 6), nullptr},         // UTF-16
      {"{\"a\":\"\xC3\x28\"}", nullptr},                   // broken sequence
      {"", ""},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    // Removing the file before each case keeps one case's file from leaking into the next; the
    // error code stops the removal of an absent file from throwing.
    fs::remove(file, ec);
    if (c.bytes) write_file(file, *c.bytes);
    EXPECT_EQ(read_install_status(file), c.status);
  }
}

TEST(InstallerLaunch, WindowsCommandLineAndRoots) {
  for (bool drive_d : {false, true}) {
    TempDir tmp;
    auto p = testing::windows_platform(tmp.path);
    if (drive_d) fs::create_directories(p.resolve("D:\\"));
    auto roots = installation_roots(p);
    ASSERT_TRUE(roots);
    auto local = p.resolve("C:\\Users\\u\\AppData\\Local\\app.lumora.desktop");
    InstallerFiles files{p.resolve("C:\\app\\engine\\install-engine.ps1"),
                         p.resolve("C:\\app\\engine\\vendor"), local / "engine/install-status.json",
                         local / "engine/engine-runtime.txt", *roots};
    auto plan = installer_launch(p, files);
    std::string joined = (local / "engine-runtime").string();
    // When a D: drive exists, its D:\Lumora\engine-runtime root comes before the local one, and
    // the two are joined by "|". Without the drive only the local root is passed.
    if (drive_d) joined = p.resolve("D:\\Lumora\\engine-runtime").string() + "|" + joined;
    EXPECT_EQ(plan.program, "powershell.exe");
    EXPECT_EQ(plan.args, (std::vector<std::string>{
                             "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File",
                             files.script.string(), "-Roots", joined, "-Status",
                             files.status.string(), "-Pointer", files.pointer.string(), "-Vendor",
                             files.vendor.string()}));
  }
}

// Linux rules with a real installer script beside the executable: it writes
// the status file, starts a long-running child and records both process ids.
struct InstallerFixture : ::testing::Test {
  TempDir tmp;
  Platform p = testing::linux_platform(tmp.path);
  EngineState state;
  fs::path data = tmp.path / "home/u/.local/share/app.lumora.desktop/engine";

  void SetUp() override {
    testing::install_gpu_driver(p);
    fs::create_directories(*p.exe_dir / "engine/vendor");
    // $4 is the status path. The script starts sleep in the background and waits on it, so it runs
    // until killed; pids.txt holds the shell's id followed by the sleep's id.
    testing::write_script(*p.exe_dir / "engine/install-engine.sh",
                          "status=\"$4\"\n"
                          "echo \"$*\" > \"$(dirname \"$status\")/args.txt\"\n"
                          "echo warning >&2\n"
                          "sleep 300 &\n"
                          "echo \"$$ $!\" > \"$(dirname \"$status\")/pids.txt\"\n"
                          "printf '{\"state\":\"running\",\"step\":1}' > \"$status\"\n"
                          "wait\n");
  }
  void TearDown() override { end_children(state); }

  CommandResult run(nlohmann::json value) { return run_installer_action(state, p, action(value)); }
  // Polls "status" until the installer has ended and its status file is there.
  CommandResult ended_status() {
    // Polls up to 500 times at 10 ms, about five seconds, then returns whatever the last status
    // says.
    for (int i = 0; i < 500; ++i) {
      auto status = run("status");
      if (!status.value["running"].get<bool>() && !status.value["status"].is_null()) return status;
      usleep(10000);
    }
    return run("status");
  }
  std::vector<long> script_pids() {
    // Waits for the status file, which the script writes after pids.txt, so both ids are present
    // when read.
    for (int i = 0; i < 500 && !fs::exists(data / "install-status.json"); ++i) usleep(10000);
    std::istringstream in(testing::read_file(data / "pids.txt"));
    long a = 0, b = 0;
    in >> a >> b;
    return {a, b};
  }
};

TEST_F(InstallerFixture, ActionsAnswerTheStatus) {
  struct Case {
    nlohmann::json action;
    std::string error;
  } cases[] = {{"Start", "未知操作"}, {"", "未知操作"}, {nullptr, "未知操作"}, {7, "未知操作"},
               {"status", ""},       {"cancel", ""}};
  // Only exact lowercase names are actions: a capitalised name, an empty string, null or a number
  // all get the unknown-action error. Before any start, status and cancel report not running and
  // no status.
  for (const auto& c : cases) {
    auto result = run(c.action);
    EXPECT_EQ(result.error, c.error) << c.action;
    if (result.ok) {
      EXPECT_EQ(result.value, (nlohmann::json{{"running", false}, {"status", nullptr}}));
    }
  }
  EXPECT_TRUE(fs::is_directory(data));
}

TEST_F(InstallerFixture, StartRunsOnceThenCancelEndsTheWholeTree) {
  write_file(data / "install-status.json", "{\"state\":\"error\"}");  // from an earlier run
  auto started = run("start");
  ASSERT_TRUE(started.ok) << started.error;
  EXPECT_EQ(started.value["running"], true);
  auto pids = script_pids();
  EXPECT_EQ(run("start").value["running"], true);
  EXPECT_EQ(script_pids(), pids);  // the second start started nothing

  auto status = run("status");
  // The status text is the one the script wrote, not the stale error file written above.
  EXPECT_EQ(status.value["status"], "{\"state\":\"running\",\"step\":1}");
  std::string local = data.parent_path().string();
  EXPECT_EQ(testing::read_file(data / "args.txt"),
            "-Roots " + local + "/engine-runtime -Status " + (data / "install-status.json").string() +
                " -Pointer " + (data / "engine-runtime.txt").string() + " -Vendor " +
                (*p.exe_dir / "engine/vendor").string() + "\n");
  // The script's stderr went into install.log beside the status file.
  EXPECT_EQ(testing::read_file(data / "install.log"), "warning\n");

  auto cancelled = run("cancel");
  EXPECT_EQ(cancelled.value["running"], false);
  // Cancel reports not running and keeps the last status text.
  EXPECT_EQ(cancelled.value["status"], status.value["status"]);
  for (long pid : pids) EXPECT_TRUE(testing::wait_until_gone(pid)) << pid;
}

TEST_F(InstallerFixture, ExitEndsTheInstallerTree) {
  ASSERT_TRUE(run("start").ok);
  auto pids = script_pids();
  end_children(state);
  for (long pid : pids) EXPECT_TRUE(testing::wait_until_gone(pid)) << pid;
}

TEST_F(InstallerFixture, AnEndedInstallerIsReportedAndReplacedByTheNextStart) {
  // This script exits at once and appends its process id to a runs file, so that two starts can be
  // told apart.
  testing::write_script(*p.exe_dir / "engine/install-engine.sh",
                        "printf '{\"state\":\"error\"}' > \"$4\"\necho $$ >> \"$4.runs\"\n");
  ASSERT_TRUE(run("start").ok);
  EXPECT_EQ(ended_status().value, (nlohmann::json{{"running", false}, {"status", "{\"state\":\"error\"}"}}));
  ASSERT_TRUE(run("start").ok);
  ended_status();
  std::istringstream runs(testing::read_file(data / "install-status.json.runs"));
  long first = 0, second = 0;
  runs >> first >> second;
  EXPECT_NE(first, 0);
  EXPECT_NE(second, 0);
  // Different ids show that the second start launched a new script.
  EXPECT_NE(first, second);
}

// Once the host has seen the installer end, the process is reaped and its id
// free for reuse: neither a cancel nor the exit may signal that id again.
TEST_F(InstallerFixture, AnEndedInstallerIsNeverSignalledAgain) {
  testing::write_script(*p.exe_dir / "engine/install-engine.sh", "printf '{\"state\":\"done\"}' > \"$4\"\n");
  ASSERT_TRUE(run("start").ok);
  testing::SyscallJournal journal;
  EXPECT_EQ(ended_status().value["status"], "{\"state\":\"done\"}");
  EXPECT_EQ(run("cancel").value["running"], false);
  end_children(state);
  std::vector<testing::SyscallRecord> signals;
  for (const auto& record : journal.records()) {
    if (record.call == "kill" || record.call == "killpg") signals.push_back(record);
  }
  EXPECT_TRUE(signals.empty()) << signals.front().call << " " << signals.front().target;
}

TEST_F(InstallerFixture, StartFailuresInTheirOrder) {
  struct Case {
    fs::path remove;
    std::string error;
  } cases[] = {{*p.exe_dir / "engine/vendor", "客户端缺少安装文件，请重新安装客户端"},
               {*p.exe_dir / "engine/install-engine.sh", "客户端缺少安装脚本，请重新安装客户端"},
               {tmp.path / "usr", kNoGpu}};
  // Removals accumulate, so the errors show the check order. Case 2 still expects the script error
  // although the vendor folder is already gone, so the script is checked before the vendor folder.
  // Case 3 expects kNoGpu with both missing, so the GPU check comes first.
  for (const auto& c : cases) {
    fs::remove_all(c.remove);
    EXPECT_EQ(run("start").error, c.error);
  }
}

TEST_F(InstallerFixture, UnusableStateRefusesEveryAction) {
  // Throwing while the lock from state.lock() is held leaves the state unusable, and after that
  // even the status action answers with the state error.
  try {
    auto slots = state.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(run("status").error, "引擎状态不可用");
}

}  // namespace
}  // namespace lumora
