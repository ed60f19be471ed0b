/*
 * Tests how the local engine is found and started: the order of candidate Python environments, the
 * checks on a user-given environment, the GPU driver check, where the installed engine files are
 * looked for, the program line and environment of a launch, and the exit message built from the
 * end of the engine log. Each test builds a platform whose system paths resolve under a fresh
 * temporary root, so Windows rules are tested on this machine too. The fixture tests really start
 * a child process, through a shell script that stands in for python3. Each fixture test ends by
 * calling end_children on the shared EngineState.
 */
#include "local_engine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"

namespace lumora {
namespace {

using testing::TempDir;
using testing::make_environment;
using testing::write_file;

// Candidate folders as system paths relative to the injected root.
std::vector<std::string> relative(const Platform& p, const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  // fs::relative against the injected root turns each resolved candidate back into a system path;
  // generic_string writes it with forward slashes, so "C:\given" resolved under the root reads
  // "C:/given".
  for (const auto& path : paths) out.push_back(fs::relative(path, p.root).generic_string());
  return out;
}

// Writes the runtime pointer as the installer would: a system path with white space.
fs::path point_runtime_at(const Platform& p, const std::string& runtime) {
  fs::create_directories(p.resolve(runtime));
  // The leading spaces and the CRLF ending check that the pointer is trimmed before use. The
  // returned path is the resolved runtime folder, which later tests use to place files inside it.
  write_file(*engine_data_dir(p) / "engine-runtime.txt", "  " + runtime + "\r\n");
  return p.resolve(runtime);
}

TEST(Discovery, WindowsCandidatesComeInTheirFixedOrder) {
  TempDir tmp;
  auto p = testing::windows_platform(tmp.path);
  point_runtime_at(p, "D:\\Lumora\\engine-runtime");
  // The variable names a python.exe, yet the candidate expected for it is its folder, "C:/given".
  p.env["LUMORA_ENGINE_PYTHON"] = "C:\\given\\python.exe";
  write_file(p.resolve("C:\\Users\\u\\AppData\\Roaming\\app.lumora.desktop\\engine-python.txt"),
             " C:\\chosen \n");
  write_file(p.resolve("C:\\Users\\u\\.conda\\environments.txt"),
             "C:\\conda\\base\n\n  C:\\conda\\envs\\Sharp-2  \nC:\\conda\\envs\\other\n");
  fs::create_directories(p.resolve("C:\\Users\\u\\miniconda3\\envs\\listed"));

  std::vector<std::string> expected = {
      "D:/Lumora/engine-runtime/python", "C:/given", "C:/chosen", "C:/conda/envs/Sharp-2",
      "C:/conda/base", "C:/conda/envs/other"};
  // Each conda root adds envs/sharp whether or not it exists, then the envs subfolders that do
  // exist on disk, then the root itself. Only miniconda3 gets a listed entry, because only its
  // envs/listed folder was created.
  auto root = [&](const std::string& r, bool listed = false) {
    expected.push_back(r + "/envs/sharp");
    if (listed) expected.push_back(r + "/envs/listed");
    expected.push_back(r);
  };
  root("C:/Users/u/anaconda3");
  root("C:/Users/u/miniconda3", true);
  root("C:/Users/u/miniforge3");
  // The ProgramData and D: roots come after the three user roots, with the four names tried under
  // each base in this order.
  for (const char* base : {"C:/ProgramData", "D:"}) {
    for (const char* name : {"anaconda", "anaconda3", "miniconda3", "miniforge3"}) {
      root(std::string(base) + "/" + name);
    }
  }
  // ~/sharp-env is always the last candidate.
  expected.push_back("C:/Users/u/sharp-env");
  EXPECT_EQ(relative(p, environment_candidates(p)), expected);
}

TEST(Discovery, OnlyRuntimeStopsAfterTheRuntimeCandidateWhenExactlyOne) {
  struct Case {
    std::string value;
    bool runtime;
    std::vector<std::string> first;  // leading candidates
    bool only;
  } cases[] = {{"1", true, {"runtime/python"}, true},
               {"1", false, {}, true},
               {"true", true, {"runtime/python", "given"}, false},
               {"0", false, {"given"}, false}};
  for (const auto& c : cases) {
    TempDir tmp;
    auto p = testing::linux_platform(tmp.path);
    p.env["LUMORA_ENGINE_ONLY_RUNTIME"] = c.value;
    p.env["LUMORA_ENGINE_PYTHON"] = "/given";
    if (c.runtime) point_runtime_at(p, "/runtime");
    auto candidates = relative(p, environment_candidates(p));
    if (c.only) {
      EXPECT_EQ(candidates, c.first) << c.value;
    } else {
      ASSERT_GT(candidates.size(), c.first.size());
      // The list is cut to the expected length so that only its start is compared with c.first.
      candidates.resize(c.first.size());
      EXPECT_EQ(candidates, c.first) << c.value;
    }
  }
}

TEST(Discovery, UserGivenEnvironmentAsFolderOrItsPythonInAnyCase) {
  TempDir tmp;
  auto win = testing::windows_platform(tmp.path);
  make_environment(win, win.resolve("C:\\envs\\sharp"));
  for (const char* given : {"C:\\envs\\sharp", " C:\\envs\\sharp\\python.exe ",
                            "C:\\envs\\sharp\\PYTHON.EXE", "C:\\envs\\sharp\\Python.Exe"}) {
    // The given location may be the folder or its python.exe, with surrounding spaces and in any
    // letter case. After normalising, every form must resolve to the same python.exe.
    auto python = check_environment(win, normalise_user_location(win, given));
    ASSERT_TRUE(python) << given;
    EXPECT_EQ(*python, win.resolve("C:\\envs\\sharp\\python.exe"));
  }
  auto lin = testing::linux_platform(tmp.path);
  make_environment(lin, tmp.path / "opt/sharp");
  // On Linux the folder, bin/python3 and bin/Python all lead back to bin/python3.
  for (const char* given : {"/opt/sharp", "/opt/sharp/bin/python3", "/opt/sharp/bin/Python"}) {
    EXPECT_EQ(check_environment(lin, normalise_user_location(lin, given)),
              tmp.path / "opt/sharp/bin/python3")
        << given;
  }
}

TEST(GpuCheck, LooksInTheSystemFolder) {
  // Without SystemRoot the driver is looked for in C:\Windows\System32; a value with an invalid
  // byte falls back to the same folder. A copy directly in C:\Windows is not found.
  struct Case {
    std::optional<std::string> system_root;
    std::string dll;
    bool found;
  } cases[] = {{std::nullopt, "C:\\Windows\\System32\\nvcuda.dll", true},
               {"E:\\Win", "E:\\Win\\System32\\nvcuda.dll", true},
               {"E:\\Win", "C:\\Windows\\System32\\nvcuda.dll", false},
               {std::string("E:\\\xff"), "C:\\Windows\\System32\\nvcuda.dll", true},
               {std::nullopt, "C:\\Windows\\nvcuda.dll", false}};
  for (const auto& c : cases) {
    TempDir tmp;
    auto p = testing::windows_platform(tmp.path);
    if (c.system_root) p.env["SystemRoot"] = *c.system_root;
    write_file(p.resolve(c.dll), "");
    EXPECT_EQ(has_nvidia_driver(p), c.found) << c.dll;
  }
  TempDir tmp;
  auto lin = testing::linux_platform(tmp.path);
  EXPECT_FALSE(has_nvidia_driver(lin));
  // The empty entry between the colons and the missing /nowhere folder are passed over, and the
  // library is found in /drivers.
  lin.env["LD_LIBRARY_PATH"] = "/nowhere::/drivers";
  write_file(tmp.path / "drivers/libcuda.so.1", "");
  EXPECT_TRUE(has_nvidia_driver(lin));
}

TEST(InstalledFiles, BesideTheExecutableWinsOverTheDevelopmentFolder) {
  TempDir tmp;
  auto p = testing::linux_platform(tmp.path);
  EXPECT_FALSE(find_installed_file(p, "engine.py"));
  write_file(p.dev_engine_dir / "engine.py", "");
  EXPECT_EQ(find_installed_file(p, "engine.py"), p.dev_engine_dir / "engine.py");
  // A copy in exe_dir/engine now takes precedence over the development folder.
  write_file(*p.exe_dir / "engine/engine.py", "");
  EXPECT_EQ(find_installed_file(p, "engine.py"), *p.exe_dir / "engine/engine.py");
}

TEST(EngineLaunch, ArgumentsAndEnvironmentFollowTheProcessContract) {
  for (bool checkpoint : {false, true}) {
    TempDir tmp;
    auto p = testing::windows_platform(tmp.path);
    p.env["KEEP"] = "me";
    auto runtime = point_runtime_at(p, "C:\\rt");
    // The checkpoint is looked for in the models folder of the runtime named by the pointer file.
    if (checkpoint) write_file(runtime / "models/sharp_2572gikvuh.pt", "");
    auto plan = engine_launch(p, p.resolve("C:\\e\\python.exe"), p.resolve("C:\\x\\engine.py"),
                              p.resolve("C:\\data"));
    EXPECT_EQ(plan.program, p.resolve("C:\\e\\python.exe").string());
    // The port is fixed, and the parent pid is p.pid, which the platform helpers set to 4242.
    EXPECT_EQ(plan.args, (std::vector<std::string>{"-u", p.resolve("C:\\x\\engine.py").string(),
                                                   "--port", "47821", "--parent-pid", "4242",
                                                   "--data", p.resolve("C:\\data").string()}));
    EXPECT_EQ(plan.env["PYTHONIOENCODING"], "utf-8");
    EXPECT_EQ(plan.env["KEEP"], "me");
    // SHARP_CKPT is set only when the checkpoint file exists. Inherited variables such as KEEP are
    // passed through.
    EXPECT_EQ(plan.env.count("SHARP_CKPT"), checkpoint ? 1u : 0u);
    if (checkpoint) EXPECT_EQ(plan.env["SHARP_CKPT"], (runtime / "models/sharp_2572gikvuh.pt").string());
  }
}

TEST(ExitMessage, LastFourNonBlankLinesOfTheLog) {
  TempDir tmp;
  auto log = tmp.path / "engine.log";
  struct Case {
    std::string log;
    std::string message;
  } cases[] = {
      {"l1\nl2\nl3\n\nl5\nl6\r\n   \nl8\nl9\nl10", "本机引擎已退出：l6\nl8\nl9\nl10"},
      {"  indented \nbad \xff byte\n", "本机引擎已退出：  indented \nbad \xEF\xBF\xBD byte"},
      {"\n \r\n\t\n", "本机引擎已退出"},
  };
  for (const auto& c : cases) {
    write_file(log, c.log);
    EXPECT_EQ(exit_message(log), c.message);
  }
  // A missing log gives the same bare prefix.
  EXPECT_EQ(exit_message(tmp.path / "missing.log"), "本机引擎已退出");
}

TEST(ExitMessage, LinesAcrossTheReadBlocksAndBeyondTheTailLimit) {
  TempDir tmp;
  auto log = tmp.path / "engine.log";
  const std::string long_line(100 * 1024, 'x');
  struct Case {
    std::string log;
    std::string message;
  } cases[] = {
      // the last lines lie more than one read block back, behind blank lines
      {"early\nlast-but-three\n" + std::string(200 * 1024, '\n') + "a\nb\nc\n",
       "本机引擎已退出：last-but-three\na\nb\nc"},
      // a line cut by a block boundary arrives whole
      {"one\n" + long_line + "\ntwo\nthree\n", "本机引擎已退出：one\n" + long_line + "\ntwo\nthree"},
      // lines before the last 256 KiB are not looked for
      {"old\n" + std::string(kExitLogTailBytes, ' ') + "\nnew\n", "本机引擎已退出：new"},
  };
  for (const auto& c : cases) {
    write_file(log, c.log);
    EXPECT_EQ(exit_message(log), c.message);
  }
}

// The message is made on the window's thread: a log that grew for days costs
// no more than its end. Here a 4 GiB log (sparse, so it takes no disk space)
// is read in a process that may not grow by more than 64 MiB.
TEST(ExitMessage, ReadsOnlyTheEndOfAHugeLog) {
  TempDir tmp;
  auto log = tmp.path / "engine.log";
  // The log is 4 GiB. Only its first and last bytes are written, so the file stays sparse.
  const off_t size = off_t{4} << 30;
  const std::string tail = "\nTraceback\n  File \"engine.py\"\n\nOutOfMemoryError: CUDA\nexit\n";
  int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "start\n", 6, 0), 6);
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())),
            static_cast<ssize_t>(tail.size()));
  ::close(fd);

  // The child's message comes back through this pipe, because the child is the process whose
  // memory is limited.
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // statm's first field is the process's current size in pages. The address space limit is that
    // size plus 64 MiB, so reading the whole log into memory would fail.
    const rlim_t budget = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (rlim_t{64} << 20);
    const rlimit limit{budget, budget};
    ::setrlimit(RLIMIT_AS, &limit);
    const auto message = exit_message(log);
    // _exit skips the atexit handlers and static destructors copied from the test process. The
    // exit status is 0 only if the whole message was written.
    _exit(::write(answer[1], message.data(), message.size()) == static_cast<ssize_t>(message.size()) ? 0 : 1);
  }
  ::close(answer[1]);
  std::string message;
  char buffer[4096];
  // The parent closed its own write end first, so read returns 0 once the child exits.
  for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  ::close(answer[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader ran out of memory";
  // The blank line inside the tail is dropped, which leaves Traceback, File, OutOfMemoryError and
  // exit as the last four.
  EXPECT_EQ(message, "本机引擎已退出：Traceback\n  File \"engine.py\"\nOutOfMemoryError: CUDA\nexit");
}

// A real start on Linux rules: the environment's python3 is a script that
// records how it was called and then runs engine.py as a shell script.
struct EngineStartFixture : ::testing::Test {
  TempDir tmp;
  Platform p = testing::linux_platform(tmp.path);
  EngineState state;
  // This is ~/sharp-env, which comes last among the candidates, so any other working environment
  // is chosen ahead of it.
  fs::path env = tmp.path / "home/u/sharp-env";
  fs::path log = tmp.path / "home/u/.local/share/app.lumora.desktop/engine/engine.log";

  void SetUp() override {
    make_fake_python(env);
    testing::install_gpu_driver(p);
  }
  void make_fake_python(const fs::path& folder, bool with_multipart = true) {
    make_environment(p, folder, with_multipart);
    // The engine is started as python3 -u engine.py ..., so $2 is the engine script, which then
    // runs under sh. The echoed lines reach the engine log, where the tests look for them.
    testing::write_script(folder / "bin/python3",
                          "echo \"args: $*\"\necho \"encoding: $PYTHONIOENCODING\"\n"
                          "read -r line && echo \"stdin: $line\"\nexec sh \"$2\"\n");
  }
  // Ending the children here keeps a started engine from outliving its test.
  void TearDown() override { end_children(state); }
  void engine_script(std::string_view body) { write_file(p.dev_engine_dir / "engine.py", body); }
};

TEST_F(EngineStartFixture, StartsOnceAndReportsTheExitWithTheLastLines) {
  engine_script("echo ready\nexec sleep 30\n");
  auto first = start_local_engine(state, p);
  ASSERT_TRUE(first.ok) << first.error;
  // The answer names the address first, then the python.
  EXPECT_EQ(first.value.dump(), (nlohmann::ordered_json{{"url", "http://127.0.0.1:47821"},
                                                        {"python", (env / "bin/python3").string()}})
                                    .dump());
  auto second = start_local_engine(state, p);
  // A second start while the engine runs returns the same answer.
  EXPECT_EQ(second.value, first.value);

  auto pid = [&] { return state.lock().value()->engine->id(); }();
  // The test waits up to 2 s (200 × 10 ms) for the script's output to reach the log before the
  // engine is killed.
  for (int i = 0; i < 200 && testing::read_file(log).find("ready") == std::string::npos; ++i) {
    usleep(10000);
  }
  kill(static_cast<pid_t>(pid), SIGKILL);
  ASSERT_TRUE(testing::wait_until_gone(pid));
  // Once the engine has exited, the next start reports the exit message built from the log's last
  // lines, instead of starting again.
  auto exited = start_local_engine(state, p);
  EXPECT_FALSE(exited.ok);
  EXPECT_EQ(exited.error.rfind("本机引擎已退出：", 0), 0u) << exited.error;
  EXPECT_NE(exited.error.find("encoding: utf-8"), std::string::npos);
  EXPECT_NE(exited.error.find("ready"), std::string::npos);
  EXPECT_EQ(exited.error.find("stdin:"), std::string::npos);  // standard input is empty
  // This line comes from the echoed arguments and shows the --parent-pid and --data order of the
  // launch.
  EXPECT_NE(exited.error.find("--parent-pid 4242 --data"), std::string::npos);

  // The start after the exit report launches a new process.
  auto again = start_local_engine(state, p);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_NE(state.lock().value()->engine->id(), pid);
}

TEST_F(EngineStartFixture, ExitSequenceKillsTheEngine) {
  engine_script("exec sleep 30\n");
  ASSERT_TRUE(start_local_engine(state, p).ok);
  auto pid = state.lock().value()->engine->id();
  end_children(state);
  // end_children clears the engine from the state as well as ending the process.
  EXPECT_FALSE(state.lock().value()->engine);
  EXPECT_TRUE(testing::wait_until_gone(pid));
}

TEST_F(EngineStartFixture, AnEnvironmentWithoutEveryPackageIsPassedOver) {
  engine_script("exec sleep 30\n");
  // no-multipart is listed first but lacks a package, so base, listed second, is chosen ahead of
  // ~/sharp-env.
  write_file(tmp.path / "home/u/.conda/environments.txt", "/envs/no-multipart\n/envs/base\n");
  make_fake_python(tmp.path / "envs/no-multipart", false);
  make_fake_python(tmp.path / "envs/base");
  auto result = start_local_engine(state, p);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value["python"], (tmp.path / "envs/base/bin/python3").string());
}

TEST_F(EngineStartFixture, FailuresInTheirOrder) {
  auto fails_with = [&](const std::string& text) {
    auto result = start_local_engine(state, p);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, text);
  };
  // No engine.py has been written yet. Each following step removes an earlier requirement to show
  // the message of the check before it, so the checks run as GPU driver, environment, then engine
  // file.
  fails_with("客户端缺少本机引擎文件，请重新安装");
  fs::remove_all(env / "lib");
  fails_with("没有找到装有 SHARP 的 Python 环境");
  fs::remove_all(tmp.path / "usr");
  fails_with(kNoGpu);
  // A failed start leaves no engine in the state.
  EXPECT_FALSE(state.lock().value()->engine);
}

TEST_F(EngineStartFixture, ProgramThatCannotStartIsReported) {
  engine_script("");
  fs::remove(env / "bin/python3");
  // A folder named python3 passes the environment check, but starting it fails, and the failure is
  // reported with its prefix.
  fs::create_directories(env / "bin/python3");  // passes the check, cannot be executed
  auto result = start_local_engine(state, p);
  EXPECT_EQ(result.error.rfind("无法启动本机引擎：", 0), 0u) << result.error;
}

TEST_F(EngineStartFixture, AHolderThatFailedMakesTheStateUnusable) {
  // The exception is thrown while the lock is held, which leaves the state unusable for later
  // callers.
  try {
    auto slots = state.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(start_local_engine(state, p).error, "引擎状态不可用");
}

}  // namespace
}  // namespace lumora
