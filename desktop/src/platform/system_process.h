#pragma once
// Child processes of the shell: started in a session of their own (no
// controlling terminal, the Linux counterpart of a hidden console), polled
// without waiting, and ended alone or together with everything they started.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "system.h"

namespace lumora {

struct LaunchPlan {
  std::string program;                      // looked up on PATH when it has no slash
  std::vector<std::string> args;            // after the program name
  std::map<std::string, std::string> env;   // the child's whole environment
  // Open descriptors for the standard streams (C runtime descriptors on
  // Windows); -1 means the null device.
  int stdin_fd = -1, stdout_fd = -1, stderr_fd = -1;
};

class ChildProcess {
 public:
  // Fails with the operating system's error text.
  static Outcome<ChildProcess> start(const LaunchPlan& plan);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() = default;

  long id() const { return pid_; }
  // Asks without waiting; a failed query counts as ended. An ended child is
  // reaped: its id may be reused from then on, so drop it from any slot.
  bool has_ended();
  // Kills this process only and waits for it; nothing once it was reaped.
  void terminate_and_wait();
  // Kills the whole process group the child leads, then the child itself;
  // nothing once it was reaped.
  void end_tree();
  // Lets a background thread collect the exit status.
  void detach();

 private:
  explicit ChildProcess(long pid) : pid_(pid) {}
  void wait_for_exit();
  long pid_ = -1;
  bool reaped_ = false;
#ifdef _WIN32
  // The process, and the job object holding it and everything it starts.
  std::shared_ptr<void> process_, job_;
#endif
};

}  // namespace lumora
