// The shell commands against the real Windows API under wine: real drives
// (the test prefix has a D: drive), real files in folders with Chinese names,
// hidden child processes, and stand-ins for python.exe (a copy of the test
// child program) and powershell.exe (the same program built under that name
// beside the tests, where the system's program search finds it first).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "engine_installer.h"
#include "engine_state.h"
#include "local_engine.h"
#include "win_test_support.h"
#include "work_piece.h"
#include "works_folder.h"

namespace lumora {
namespace {

using testing::fresh_folder;
using testing::piece;
using testing::read_text;
using testing::wait_until;
using testing::write_text;

// Pieces below are cut at multiples of this size.
constexpr std::size_t MiB = 1024 * 1024;

// The running machine's platform with the per-user folders, the executable's
// folder and the Windows folder moved into one fresh folder of the test.
struct ShellFixture : ::testing::Test {
  // Chinese letters in the base folder carry every path derived from it through non-ASCII
  // handling.
  fs::path base = fresh_folder(L"shell-用户");
  Platform platform = host_platform();
  std::vector<fs::path> opened;

  void SetUp() override {
    // Both the environment variables and the known-folder values are moved, so the code under test
    // lands in the test folders whichever of the two sources it reads.
    platform.env["USERPROFILE"] = path_text(base / "user");
    platform.env["SystemRoot"] = path_text(base / "Windows");
    platform.known_roaming = path_text(base / "user" / "Roaming");
    platform.known_local = path_text(base / "user" / "Local");
    platform.known_documents = path_text(base / "user" / "Documents");
    platform.exe_dir = base / "app";
    // Records the folder instead of opening a window, so tests can check which folder was asked
    // for.
    platform.open_folder = [this](const fs::path& folder) -> std::optional<std::string> {
      opened.push_back(folder);
      return std::nullopt;
    };
    fs::create_directories(*platform.exe_dir);
    // An empty nvcuda.dll under the moved SystemRoot makes the GPU check pass by default.
    write_text(base / "Windows" / "System32" / "nvcuda.dll", "");
  }
  fs::path data_dir() const { return *engine_data_dir(platform); }
};

// Whether the process with this id ends within the time (one already gone has).
bool ends_within(long pid, DWORD milliseconds) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  // A failed open counts as ended, so an id that no longer names a process is treated as gone.
  if (!process) return true;
  const bool ended = WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// Sixty seconds covers a process tree that is still shutting down; is_running uses a zero wait and
// only looks.
bool wait_until_gone(long pid) { return ends_within(pid, 60000); }
bool is_running(long pid) { return !ends_within(pid, 0); }

TEST_F(ShellFixture, GpuCheckLooksForNvcudaDllInSystem32OfSystemRoot) {
  EXPECT_TRUE(has_nvidia_driver(platform));
  fs::rename(base / "Windows" / "System32" / "nvcuda.dll", base / "Windows" / "nvcuda.dll");
  EXPECT_FALSE(has_nvidia_driver(platform));
  platform.env.erase("SystemRoot");
  // With SystemRoot removed the check falls back to C:\Windows, so its answer must match whether
  // that real file exists.
  EXPECT_EQ(has_nvidia_driver(platform), fs::exists(fs::path(L"C:\\Windows\\System32\\nvcuda.dll")));
}

// The test prefix maps D: to a folder, as on a machine with a second disk.
TEST_F(ShellFixture, WorksFolderFallsBackFromDriveDToBesideTheExecutableToDocuments) {
  ASSERT_TRUE(fs::is_directory(L"D:\\")) << "the wine prefix has no D: drive";
  const fs::path on_d = L"D:\\Lumora\\作品";
  fs::remove_all(on_d);
  // Cases are cumulative because none is undone: with nothing in the way D: wins; a file standing
  // where the works folder goes sends the choice beside the executable; a .write-test folder there
  // blocks that write probe too and sends it to Documents.
  const struct {
    std::function<void()> block;
    fs::path expected;
  } cases[] = {
      {[] {}, on_d},
      {[&] {
         fs::remove_all(on_d);
         write_text(on_d, "not a folder");
       },
       *platform.exe_dir / L"作品"},
      {[&] { fs::create_directories(*platform.exe_dir / L"作品" / ".write-test"); },
       base / "user" / "Documents" / L"Lumora 作品"},
  };
  for (const auto& c : cases) {
    c.block();
    auto chosen = choose_works_folder(platform);
    ASSERT_TRUE(chosen) << chosen.error;
    EXPECT_EQ(chosen->wstring(), c.expected.wstring());
    EXPECT_TRUE(fs::is_directory(*chosen));
    // The .write-test probe must not remain as a file in the chosen folder.
    EXPECT_FALSE(fs::is_regular_file(*chosen / ".write-test"));
  }
  fs::remove_all(on_d);
}

// Every entry under `root`, relative to it.
std::set<std::wstring> entries(const fs::path& root) {
  std::set<std::wstring> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Relative paths make snapshots of the same root taken at different times comparable.
    out.insert(fs::relative(entry.path(), root).wstring());
  }
  return out;
}

TEST_F(ShellFixture, PiecesArriveInTheWorksFolderOnDriveDAndReplaceTheTarget) {
  const fs::path works = L"D:\\Lumora\\作品";
  fs::remove_all(works);
  // 20,000,000 bytes arrive as pieces of 8 MiB, 8 MiB and the remaining 3,222,784 bytes.
  const auto file = testing::pattern_bytes(20'000'000, 7);
  const std::size_t offsets[] = {0, 8 * MiB, 16 * MiB, file.size()};
  const auto target = works / "scene_1" / "scene.ply";
  for (int i = 0; i < 3; ++i) {
    const bool last = i == 2;
    // Each piece names the work folder, the file, its starting offset and whether it is the last
    // piece.
    auto result = save_work_file(platform, piece("scene_1", "scene.ply", std::to_string(offsets[i]), last ? "1" : "0",
                                                 {file.begin() + offsets[i], file.begin() + offsets[i + 1]}));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.value, "D:\\Lumora\\作品\\scene_1\\scene.ply");
    // The target appears only after the piece marked last; until then the bytes build up in the
    // part file, which is gone once the file is complete.
    EXPECT_EQ(fs::exists(target), last);
  }
  EXPECT_FALSE(fs::exists(works / "scene_1" / ".scene.ply.part"));
  const auto written = read_text(target);
  EXPECT_TRUE(std::vector<std::uint8_t>(written.begin(), written.end()) == file);

  // The second piece starts at offset 2, the number of bytes written so far; sending offset 2
  // again after three bytes is rejected with the order error and leaves the part file at three
  // bytes.
  ASSERT_TRUE(save_work_file(platform, piece("scene_1", "v.mp4", "0", "0", {1, 2})).ok);
  ASSERT_TRUE(save_work_file(platform, piece("scene_1", "v.mp4", "2", "0", {3})).ok);
  EXPECT_EQ(save_work_file(platform, piece("scene_1", "v.mp4", "2", "0", {3})).error, "分块顺序不一致");
  EXPECT_EQ(read_text(works / "scene_1" / ".v.mp4.part"), "\1\2\3");
  // Saving a whole file twice shows that the later save replaces the earlier content.
  for (const char* json : {"{\"old\":true}", "{}"}) {
    ASSERT_TRUE(save_work_file(platform, piece("scene_1", "info.json", "0", "1", {json, json + strlen(json)})).ok);
  }
  EXPECT_EQ(read_text(works / "scene_1" / "info.json"), "{}");

  // Separators and drive letters of Windows paths never pass the name rule.
  const auto before = entries(L"D:\\");
  // Each name is tried both as the work folder and as the file name, and every attempt must fail.
  for (const char* name : {"..\\x.jpg", "C:\\x.jpg", "a\\b.jpg", "\\x.jpg", "x.jpg:s", "a/b.jpg"}) {
    EXPECT_FALSE(save_work_file(platform, piece(name, "x.jpg", "0", "1", {1})).ok) << name;
    EXPECT_FALSE(save_work_file(platform, piece("scene_1", name, "0", "1", {1})).ok) << name;
  }
  EXPECT_EQ(entries(L"D:\\"), before);
  fs::remove_all(works);
}

TEST_F(ShellFixture, OpenWorksFolderHandsTheWorkFolderOrTheWorksFolderToTheOpener) {
  const auto works = choose_works_folder(platform);
  ASSERT_TRUE(works);
  fs::create_directories(*works / "scene_1");
  // scene_1 exists, so its own folder is opened; scene_2 does not, so the works folder itself is
  // handed over instead.
  for (const auto& [name, expected] : {std::pair{"scene_1", *works / "scene_1"}, std::pair{"scene_2", *works}}) {
    CommandRequest request;
    request.args = {{"folder", name}};
    auto result = open_works_folder(platform, request);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.value, path_text(expected));
    EXPECT_EQ(opened.back(), expected);
  }
  fs::remove_all(*works);
}

// An environment folder that passes the engine check, with the test child
// program as its python.exe.
void make_environment(const fs::path& folder) {
  // predict.py and the four package folders give the folder the layout the engine check looks for.
  const auto site = folder / "Lib" / "site-packages";
  write_text(site / "sharp" / "cli" / "predict.py", "");
  for (const char* name : {"torch", "fastapi", "uvicorn", "multipart"}) fs::create_directories(site / name);
  // The test child program copied as python.exe writes how it was called and then does what
  // engine.py says.
  fs::copy_file(testing::program_folder() / "lumora_win_child.exe", folder / "python.exe");
}

// The engine in the runtime the installer would have set up (a folder with a
// Chinese name, named by engine-runtime.txt) and engine.py beside the executable.
struct EngineFixture : ShellFixture {
  EngineState state;
  fs::path runtime = base / L"运行环境";
  fs::path python = runtime / "python" / "python.exe";

  void SetUp() override {
    ShellFixture::SetUp();
    platform.env["LUMORA_ENGINE_ONLY_RUNTIME"] = "1";
    make_environment(runtime / "python");
    write_text(runtime / "models" / "sharp_2572gikvuh.pt", "");
    // A leading space and a CRLF in the pointer file check that its text is trimmed before use.
    write_text(data_dir() / "engine-runtime.txt", " " + path_text(runtime) + "\r\n");
    // engine.py saying sleep keeps the engine running after it writes ready.
    write_text(*platform.exe_dir / "engine" / "engine.py", "sleep");
  }
  // Ending the children in TearDown keeps a failed test from leaving the engine running.
  void TearDown() override { end_children(state); }
  long engine_id() { return state.lock().value()->engine->id(); }
};

TEST_F(EngineFixture, StartsHiddenOnceReportsTheExitWithTheLastLinesAndStartsAgain) {
  auto first = start_local_engine(state, platform);
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.value.dump(),
            (nlohmann::ordered_json{{"url", "http://127.0.0.1:47821"}, {"python", path_text(python)}}).dump());
  // A second start while the engine runs returns the same answer and starts no new process.
  EXPECT_EQ(start_local_engine(state, platform).value, first.value);

  const auto log = data_dir() / "engine.log";
  // ready is the last line the child writes, so the log is complete from here.
  ASSERT_TRUE(wait_until([&] { return read_text(log).ends_with("ready\n"); })) << read_text(log);
  const long pid = engine_id();
  // Killing the process from outside imitates an engine that exits on its own, which the next
  // start must notice.
  HANDLE engine = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  ASSERT_TRUE(engine && TerminateProcess(engine, 9));
  CloseHandle(engine);
  ASSERT_TRUE(wait_until_gone(pid));

  const auto checkpoint = path_text(runtime / "models" / "sharp_2572gikvuh.pt");
  // The error carries the last four lines of the log, checkpoint through ready, after the exit
  // message.
  EXPECT_EQ(start_local_engine(state, platform).error,
            "本机引擎已退出：checkpoint: " + checkpoint + "\nconsole:none\nstdin:empty\nready");
  // The head of the log shows the call: -u, engine.py beside the executable, port 47821, this
  // process as parent and the data folder, with utf-8 as the output encoding.
  EXPECT_EQ(read_text(log).substr(0, read_text(log).find("\ncheckpoint")),
            "args: -u " + path_text(*platform.exe_dir / "engine" / "engine.py") + " --port 47821 --parent-pid " +
                std::to_string(GetCurrentProcessId()) + " --data " + path_text(data_dir()) + "\nencoding: utf-8");

  // After the exit has been reported, the next start launches a fresh engine with a new id.
  ASSERT_TRUE(start_local_engine(state, platform).ok);
  const long again = engine_id();
  EXPECT_NE(again, pid);
  end_children(state);
  // Ending the children also clears the engine from the state.
  EXPECT_FALSE(state.lock().value()->engine);
  EXPECT_TRUE(wait_until_gone(again));
}

TEST_F(EngineFixture, APythonThatCannotRunIsReportedWithTheSystemsReason) {
  fs::remove(python);
  // A file that is not a program makes the start fail in the system, and the error must carry the
  // system's reason after the fixed prefix.
  write_text(python, "not a program");
  const auto result = start_local_engine(state, platform);
  EXPECT_TRUE(result.error.starts_with("无法启动本机引擎：")) << result.error;
  EXPECT_GT(result.error.size(), std::string("无法启动本机引擎：").size());
}

// The installer script and its vendor folder beside the executable; the
// stand-in powershell.exe acts as the script's first word says.
struct InstallerFixture : ShellFixture {
  EngineState state;

  void SetUp() override {
    ShellFixture::SetUp();
    // By default the script says sleep, so the installer keeps running until it is cancelled or
    // ended.
    script("sleep");
    fs::create_directories(*platform.exe_dir / "engine" / "vendor");
  }
  void TearDown() override { end_children(state); }
  void script(std::string_view what) { write_text(*platform.exe_dir / "engine" / "install-engine.ps1", what); }
  CommandResult run(const char* action) {
    CommandRequest request;
    request.args = {{"action", action}};
    return run_installer_action(state, platform, request);
  }
  // The ids of the stand-in and its sleeping child, once its status is written.
  std::pair<long, long> script_ids() {
    // The powershell program writes the status file last, after args.txt and pids.txt, so once it
    // exists both of those are complete.
    wait_until([&] { return fs::exists(data_dir() / "install-status.json"); });
    std::istringstream in(read_text(data_dir() / "pids.txt"));
    long script = 0, child = 0;
    in >> script >> child;
    return {script, child};
  }
};

TEST_F(InstallerFixture, StartRunsPowerShellOnceWithItsCommandLineAndCancelEndsTheTree) {
  // A status left by an earlier run must not keep start from launching, nor make it report the
  // installer as stopped.
  write_text(data_dir() / "install-status.json", "{\"state\":\"error\"}");  // from an earlier run
  const auto started = run("start");
  ASSERT_TRUE(started.ok) << started.error;
  EXPECT_EQ(started.value["running"], true);
  const auto [script, child] = script_ids();
  ASSERT_TRUE(is_running(script) && is_running(child));
  EXPECT_EQ(run("start").value["running"], true);
  EXPECT_EQ(script_ids(), std::pair(script, child));  // the second start started nothing

  const auto status = run("status");
  EXPECT_EQ(status.value["status"], "{\"state\":\"running\",\"step\":1}");
  const auto engine = path_text(*platform.exe_dir / "engine");
  const auto data = path_text(data_dir());
  // Arguments arrive one per line in this order; -Roots joins the D: folder and the local app
  // folder with a bar.
  EXPECT_EQ(read_text(data_dir() / "args.txt"),
            "-NoProfile\n-NonInteractive\n-ExecutionPolicy\nBypass\n-File\n" + engine + "\\install-engine.ps1\n" +
                "-Roots\nD:\\Lumora\\engine-runtime|" + path_text(base / "user" / "Local") +
                "\\app.lumora.desktop\\engine-runtime\n-Status\n" + data + "\\install-status.json\n-Pointer\n" +
                data + "\\engine-runtime.txt\n-Vendor\n" + engine + "\\vendor\n");
  // install.log holds the installer's error output.
  EXPECT_EQ(read_text(data_dir() / "install.log"), "warning\n");

  // Cancel reports not running but keeps the last status, and the script and its sleeping child
  // both end.
  const auto cancelled = run("cancel");
  EXPECT_EQ(cancelled.value["running"], false);
  EXPECT_EQ(cancelled.value["status"], status.value["status"]);
  EXPECT_TRUE(wait_until_gone(script));
  EXPECT_TRUE(wait_until_gone(child));
}

TEST_F(InstallerFixture, ExitEndsTheInstallerTree) {
  ASSERT_TRUE(run("start").ok);
  const auto [script, child] = script_ids();
  // Ending the children on exit reaches the installer's own child as well, not only the installer.
  end_children(state);
  EXPECT_TRUE(wait_until_gone(script));
  EXPECT_TRUE(wait_until_gone(child));
}

TEST_F(InstallerFixture, AnInstallerThatFailedIsReportedAndReplacedByTheNextStart) {
  script("error");
  ASSERT_TRUE(run("start").ok);
  const auto first = script_ids().first;
  // The status stops reporting running once the failed script has exited.
  ASSERT_TRUE(wait_until([&] { return !run("status").value["running"].get<bool>(); }));
  EXPECT_EQ(run("status").value, (nlohmann::json{{"running", false}, {"status", "{\"state\":\"error\"}"}}));
  ASSERT_TRUE(run("start").ok);
  // The next start replaces the ended installer, which shows as a new first id in pids.txt.
  ASSERT_TRUE(wait_until([&] { return script_ids().first != first; }));
}

}  // namespace
}  // namespace lumora
