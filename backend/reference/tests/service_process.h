// Runs the built lumora-reference binary on a free loopback port with its
// own data folder, for tests that talk to it over HTTP.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lumora::testing {

class ServiceProcess {
 public:
  // Starts the service and waits until /healthz answers.
  explicit ServiceProcess(std::vector<std::string> extra_args = {"--density", "test"},
                          std::filesystem::path data_dir = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  httplib::Client client() const;
  int port() const { return port_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  bool running();
  // Stops the process (SIGTERM) and keeps the data folder.
  void stop();
  // Ends the process at once (SIGKILL), as a crash or a power cut would.
  void kill();
  pid_t pid() const { return pid_; }

 private:
  void end_with(int signal);

  pid_t pid_ = -1;
  int port_ = 0;
  std::filesystem::path data_dir_;
  bool owns_data_ = false;
};

int free_port();
// The program under test: LUMORA_SERVICE_COMMAND when set (the local engine's
// launcher, which takes the same flags), else the built reference service.
std::string service_command();
bool testing_local_engine();
std::filesystem::path fresh_temp_dir(const std::string& prefix);

}  // namespace lumora::testing
