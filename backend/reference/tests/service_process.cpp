/*
 * Starts the service under test as a child process and manages it. A free loopback port and,
 * unless one is given, a fresh temporary data folder are chosen. The program is then forked and
 * exec'd with those flags, and the constructor polls /healthz until it answers. stop, kill and the
 * destructor all reap the child through end_with. The data folder is removed only when this object
 * made it.
 */
#include "service_process.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>

namespace lumora::testing {
namespace fs = std::filesystem;

// Binding to port 0 lets the kernel pick a free port, which is read back with getsockname; the
// socket is then closed, leaving the port for the service.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t size = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  ::close(fd);
  return ntohs(addr.sin_port);
}

fs::path fresh_temp_dir(const std::string& prefix) {
  std::random_device random;
  // random_device makes the folder name differ between runs.
  const fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(random()));
  fs::create_directories(dir);
  return dir;
}

bool testing_local_engine() { return std::getenv("LUMORA_SERVICE_COMMAND") != nullptr; }

std::string service_command() {
  const char* command = std::getenv("LUMORA_SERVICE_COMMAND");
  return command ? command : LUMORA_REFERENCE_BINARY;
}

ServiceProcess::ServiceProcess(std::vector<std::string> extra_args, fs::path data_dir)
    : port_(free_port()), data_dir_(std::move(data_dir)) {
  if (data_dir_.empty()) {
    data_dir_ = fresh_temp_dir("lumora-ref-test-");
    owns_data_ = true;
  }
  std::vector<std::string> args = {service_command(), "--port", std::to_string(port_),
                                   "--data", data_dir_.string()};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  pid_ = ::fork();
  // Child side: execv replaces the process, and _exit(127) ends it if execv fails, so the child
  // never returns into the test.
  if (pid_ == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  auto cli = client();
  // Up to 1200 tries 50 ms apart, about a minute; the loop stops early if the child has already
  // exited.
  for (int i = 0; i < 1200; ++i) {  // the local engine takes seconds to import its libraries
    if (auto res = cli.Get("/healthz"); res && res->status == 200) return;
    if (!running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A child that started but never became healthy is ended before throwing.
  stop();
  throw std::runtime_error("reference service did not start");
}

ServiceProcess::~ServiceProcess() {
  stop();
  if (owns_data_) fs::remove_all(data_dir_);
}

httplib::Client ServiceProcess::client() const {
  httplib::Client cli("127.0.0.1", port_);
  // A 60-second read timeout allows for slow requests.
  cli.set_read_timeout(60, 0);
  return cli;
}

bool ServiceProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // WNOHANG reaps an exited child without blocking, and clearing pid_ makes later stop or kill
  // calls do nothing.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void ServiceProcess::stop() { end_with(SIGTERM); }

void ServiceProcess::kill() { end_with(SIGKILL); }

void ServiceProcess::end_with(int signal) {
  // Does nothing once the child is reaped; otherwise it signals and waits, so no zombie is left.
  if (pid_ <= 0) return;
  ::kill(pid_, signal);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace lumora::testing
