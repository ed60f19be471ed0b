/*
 * Exercises ChildProcess and Windows command-line quoting against the child program
 * lumora_win_child.exe. Tests start it with arguments that need quoting, an added environment
 * variable and one log for both streams; check that a sleeping child is running until terminated;
 * end a child together with the process it started; and start a missing program. quote_argument
 * and command_line are checked against CommandLineToArgvW, the runtime's own parser of command
 * lines.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "command_line.h"
#include "system_process.h"
#include "win_test_support.h"

namespace lumora {
namespace {

using testing::fresh_folder;
using testing::read_text;
using testing::wait_until;

// Each plan copies the host environment, so a test can add a variable on top of it.
LaunchPlan child_plan(std::vector<std::string> args) {
  LaunchPlan plan;
  plan.program = (testing::program_folder() / "lumora_win_child.exe").string();
  plan.args = std::move(args);
  plan.env = host_platform().env;
  return plan;
}

TEST(WindowsProcess, ChildWritesBothStreamsIntoOneLogWithoutConsoleOrInput) {
  const auto log = fresh_folder(L"process-log") / "engine.log";
  // _O_NOINHERIT keeps this descriptor from passing to the child by handle inheritance; the plan
  // hands it over as both standard output and standard error.
  const int fd = _wopen(log.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, 0644);
  ASSERT_GE(fd, 0);
  // Spaces, embedded quotes, a trailing backslash, Chinese letters and an empty string each need
  // different quoting, and the empty argument must still arrive as an argument of its own.
  auto plan = child_plan({"report", "two words", "say \"hi\"", "ends\\", "作品", ""});
  plan.env["LUMORA_TEST_ADDED"] = "added value";
  plan.stdout_fd = fd;
  plan.stderr_fd = fd;
  auto child = ChildProcess::start(plan);
  // The parent's copy is closed right after start; the expected log shows that the child still
  // writes to the file.
  _close(fd);
  ASSERT_TRUE(child) << child.error;
  ASSERT_TRUE(wait_until([&] { return child.value->has_ended(); }));
  EXPECT_EQ(read_text(log),
            "arg:two words\narg:say \"hi\"\narg:ends\\\narg:作品\narg:\n"
            "env:added value\nconsole:none\nstdin:empty\nerr:to the same log\n");
}

TEST(WindowsProcess, RunningChildIsSeenRunningUntilTerminated) {
  auto child = ChildProcess::start(child_plan({"sleep"}));
  ASSERT_TRUE(child) << child.error;
  EXPECT_FALSE(child.value->has_ended());
  child.value->terminate_and_wait();
  EXPECT_TRUE(child.value->has_ended());
}

TEST(WindowsProcess, EndingATreeEndsTheChildsOwnChildren) {
  const auto pid_file = fresh_folder(L"process-tree") / "grandchild.pid";
  auto child = ChildProcess::start(child_plan({"tree", pid_file.string()}));
  ASSERT_TRUE(child) << child.error;
  std::string pid_text;
  // The pid file stays empty until the child has started its sleeper, so waiting for text also
  // waits for the grandchild to exist.
  ASSERT_TRUE(wait_until([&] { return !(pid_text = read_text(pid_file)).empty(); }));
  HANDLE grandchild = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid_text)));
  ASSERT_NE(grandchild, nullptr);
  // A zero timeout confirms the grandchild is alive before the tree is ended.
  EXPECT_EQ(WaitForSingleObject(grandchild, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  child.value->end_tree();
  EXPECT_TRUE(child.value->has_ended());
  // The grandchild is a separate process from the child, so only ending the whole tree can make it
  // exit.
  EXPECT_EQ(WaitForSingleObject(grandchild, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(grandchild);
}

TEST(WindowsProcess, MissingProgramFailsWithTheSystemsReason) {
  auto child = ChildProcess::start({"lumora-no-such-program.exe", {}, host_platform().env});
  ASSERT_FALSE(child);
  EXPECT_FALSE(child.error.empty());
}

TEST(WindowsCommandLine, ArgumentsAreQuotedForTheRuntimesParser) {
  const struct {
    std::wstring argument, quoted;
  } cases[] = {
      {L"plain", L"plain"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"C:\\Program Files\\", L"\"C:\\Program Files\\\\\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      {L"C:\\no\\spaces\\", L"C:\\no\\spaces\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_argument(c.argument), c.quoted) << std::string(c.argument.begin(), c.argument.end());
}

TEST(WindowsCommandLine, InstallerCommandLineReadsBackAsItsArguments) {
  const std::vector<std::wstring> args = {L"-NoProfile", L"-NonInteractive", L"-ExecutionPolicy", L"Bypass",
                                          L"-File", L"C:\\Program Files\\Lumora\\engine\\install-engine.ps1",
                                          L"-Roots", L"D:\\Lumora\\engine-runtime|C:\\Users\\用户\\AppData\\Local\\app.lumora.desktop\\engine-runtime",
                                          L"-Status", L"C:\\Users\\用户\\AppData\\Local\\app.lumora.desktop\\engine\\install-status.json"};
  const auto line = command_line(L"powershell.exe", args);
  // Only the script path, which contains a space, is quoted; the flags stay bare.
  EXPECT_EQ(line.rfind(L"powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -File \"C:\\Program Files\\", 0), 0u);
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
  // argc also counts the program name, hence one more than the number of arguments.
  ASSERT_EQ(argc, static_cast<int>(args.size()) + 1);
  EXPECT_EQ(std::wstring(argv[0]), L"powershell.exe");
  for (std::size_t i = 0; i < args.size(); ++i) EXPECT_EQ(std::wstring(argv[i + 1]), args[i]);
  LocalFree(argv);
}

}  // namespace
}  // namespace lumora
