/*
 * Starts children with posix_spawnp, each in a new session with default signal actions, an empty
 * signal mask, only the three standard streams open and exactly the environment of its plan. A
 * ChildProcess owns its pid until it is reaped. reaped_ guards every later kill so that a reused
 * id is never signalled, and a move hands both fields over and leaves the source counted as
 * reaped. detach hands reaping to a background thread instead.
 */
#include "system_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace lumora {

namespace {

// posix_spawn bookkeeping released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attr{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

// A given descriptor is duplicated onto the standard number. Otherwise that stream is opened on
// /dev/null with the given access mode.
void route_stream(posix_spawn_file_actions_t& actions, int fd, int target, int null_flags) {
  if (fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, fd, target);
  } else {
    posix_spawn_file_actions_addopen(&actions, target, "/dev/null", null_flags, 0);
  }
}

// The pointers point into `strings`, which must outlive the result and stay unchanged while it is
// used. The trailing nullptr ends the array, as exec requires.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Outcome<ChildProcess> ChildProcess::start(const LaunchPlan& plan) {
  SpawnSetup setup;
  route_stream(setup.actions, plan.stdin_fd, 0, O_RDONLY);
  route_stream(setup.actions, plan.stdout_fd, 1, O_WRONLY);
  route_stream(setup.actions, plan.stderr_fd, 2, O_WRONLY);
  // Once the standard streams are set, every descriptor from 3 upward is closed in the child,
  // whatever its close-on-exec flag.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  // Signals the host ignores or blocks must not leak into the child.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // Every signal returns to its default action in the child, and none stays blocked.
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  // SETSID makes the child a session and group leader, which end_tree relies on.
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF |
                                            POSIX_SPAWN_SETSIGMASK);

  // argv[0] is the program text exactly as given.
  std::vector<std::string> argv_strings{plan.program};
  argv_strings.insert(argv_strings.end(), plan.args.begin(), plan.args.end());
  std::vector<std::string> env_strings;
  for (const auto& [key, value] : plan.env) env_strings.push_back(key + "=" + value);
  auto argv = c_strings(argv_strings);
  auto envp = c_strings(env_strings);

  pid_t pid = -1;
  // posix_spawnp returns an error number rather than setting errno, hence strerror(rc).
  int rc = posix_spawnp(&pid, plan.program.c_str(), &setup.actions, &setup.attr, argv.data(),
                        envp.data());
  if (rc != 0) return Outcome<ChildProcess>::fail(std::strerror(rc));
  return Outcome<ChildProcess>::ok(ChildProcess(pid));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), reaped_(other.reaped_) {
  other.pid_ = -1;
  other.reaped_ = true;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  pid_ = other.pid_;
  reaped_ = other.reaped_;
  other.pid_ = -1;
  other.reaped_ = true;
  return *this;
}

bool ChildProcess::has_ended() {
  if (reaped_) return true;
  int status = 0;
  // WNOHANG answers 0 while the child runs. Its pid means the child exited and is now reaped, and
  // -1 means the query failed.
  pid_t r = waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
  if (r == 0) return false;
  reaped_ = true;  // exited, or the query failed
  return true;
}

void ChildProcess::wait_for_exit() {
  if (reaped_) return;
  int status = 0;
  // Retries only on EINTR. Any other failure still marks the child as reaped.
  while (waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

void ChildProcess::terminate_and_wait() {
  // SIGKILL cannot be caught or ignored, so the wait that follows returns once the child is gone.
  if (!reaped_) kill(static_cast<pid_t>(pid_), SIGKILL);
  wait_for_exit();
}

void ChildProcess::end_tree() {
  // The child leads its own session and group, so the group id is its pid.
  // Until the child is reaped its id stays reserved; after that it may name
  // someone else's group, so a reaped child is never signalled.
  if (!reaped_) killpg(static_cast<pid_t>(pid_), SIGKILL);
  terminate_and_wait();
}

void ChildProcess::detach() {
  if (reaped_) return;
  // The thread takes a copy of the pid and blocks in waitpid. Clearing pid_ afterwards makes id()
  // answer -1 and makes every later call act as if the child were reaped.
  std::thread([pid = static_cast<pid_t>(pid_)] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  reaped_ = true;
  pid_ = -1;
}

}  // namespace lumora
