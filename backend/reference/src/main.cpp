// lumora-reference: the reconstruction service that runs on any machine.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "job_runner.h"
#include "job_store.h"
#include "options.h"
#include "reconstruct.h"
#include "service.h"
#include "signing.h"

namespace {

using lumora::EnginePhase;

std::vector<std::string> listen_hosts(const std::string& host) {
  // Loopback names also get the IPv6 loopback, so "localhost" works for
  // clients that try ::1 first.
  if (host == "127.0.0.1" || host == "localhost") return {"127.0.0.1", "::1"};
  return {host};
}

// Engine mode: one small development proves the pipeline works before the
// engine reports itself ready.
void warm_up(lumora::Service& service) {
  try {
    lumora::Image image{48, 32, std::vector<uint8_t>(48 * 32 * 3, 128)};
    lumora::reconstruct(image, 0);
    service.set_phase(EnginePhase::Ready);
  } catch (const std::exception& e) {
    service.set_phase(EnginePhase::Error, std::string("参考引擎预热失败：") + e.what());
  }
}

void watch_parent(long pid, const std::vector<std::unique_ptr<httplib::Server>>& servers) {
  while (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  for (const auto& s : servers) s->stop();
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto options =
      lumora::parse_options(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr,
                 "lumora-reference: %s\nusage: lumora-reference [--port N] [--host H] "
                 "[--data DIR] [--web DIR] [--engine] [--parent-pid PID] "
                 "[--density full|test]\n",
                 error.c_str());
    return 2;
  }
  // SIGINT/SIGTERM are taken by a waiting thread so the servers stop cleanly.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  std::filesystem::create_directories(options->data_dir);
  lumora::JobStore store(options->data_dir);
  lumora::JobRunner runner(store, options->density);
  lumora::Service service(*options, store, runner,
                          lumora::UrlSigner(lumora::load_signing_secret(options->data_dir)));
  for (const auto& call_id : store.unfinished_calls()) runner.enqueue(call_id);

  std::vector<std::unique_ptr<httplib::Server>> servers;
  for (const auto& host : listen_hosts(options->host)) {
    auto server = std::make_unique<httplib::Server>();
    service.install(*server);
    if (server->bind_to_port(host, options->port)) {
      servers.push_back(std::move(server));
    } else if (servers.empty()) {
      std::fprintf(stderr, "lumora-reference: cannot listen on %s:%d\n", host.c_str(),
                   options->port);
      return 1;
    }
  }
  std::printf("lumora-reference listening on http://%s:%d\n", options->host.c_str(),
              options->port);
  std::fflush(stdout);

  std::thread([&servers, &stop_signals] {
    int received = 0;
    sigwait(&stop_signals, &received);
    for (const auto& s : servers) s->stop();
  }).detach();
  if (options->parent_pid > 0) {
    std::thread(watch_parent, options->parent_pid, std::cref(servers)).detach();
  }
  if (options->engine_mode) std::thread(warm_up, std::ref(service)).detach();

  std::vector<std::thread> listeners;
  for (const auto& s : servers) listeners.emplace_back([&s] { s->listen_after_bind(); });
  for (auto& t : listeners) t.join();
  return 0;
}
