// lumora-reference: the reconstruction service that runs on any machine.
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
#include "leftovers.h"
#include "options.h"
#include "reconstruct.h"
#include "reference_server.h"
#include "service.h"
#include "signing.h"
#include "world_feature.h"

namespace {

using lumora::EnginePhase;

// Engine mode: one small development proves the pipeline works before the
// engine reports itself ready.
void warm_up(lumora::Service& service) {
  // Reconstructing a small 48×32 mid-grey picture runs the pipeline end to end. Success marks the
  // engine Ready; any exception marks it Error with its message.
  try {
    lumora::Image image{48, 32, std::vector<uint8_t>(48 * 32 * 3, 128)};
    lumora::reconstruct(image, 0);
    service.set_phase(EnginePhase::Ready);
  } catch (const std::exception& e) {
    service.set_phase(EnginePhase::Error, std::string("参考引擎预热失败：") + e.what());
  }
}

void watch_parent(long pid, lumora::ReferenceServer& server) {
  // Signal 0 only probes the process; EPERM means it exists under another user, so it still counts
  // as alive. The check repeats each second.
  while (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  server.stop();
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto options =
      lumora::parse_options(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr,
                 "lumora-reference: %s\nusage: lumora-reference [--port N] [--host H] "
                 "[--data DIR] [--web DIR] [--engine] [--enhance] [--enhance-local-api] [--parent-pid PID] "
                 "[--density full|test] [--world] [--world-file-port N] [--world-seconds S] "
                 "[--world-fail] [--world-drop-answer 502|503|504] [--world-link-seconds S] "
                 "[--assist off|builtin|openai] [--assist-url URL] [--assist-model NAME] "
                 "[--assist-key-file FILE] [--assist-ca-file FILE] [--assist-timeout S]\n",
                 error.c_str());
    // Exit code 2 for a bad command line; failing to listen below exits with 1.
    return 2;
  }
  // SIGINT/SIGTERM are taken by a waiting thread so the servers stop cleanly.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before any thread is created, so every later thread inherits the mask and only the
  // sigwait below receives these signals.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  std::filesystem::create_directories(options->data_dir);
  lumora::JobStore store(options->data_dir);
  // Cleanup runs before the runner is built and before unfinished calls are queued again, so no
  // task meets half-removed files.
  lumora::remove_leftovers(store);
  lumora::JobRunner runner(store, options->density);
  lumora::DecodeBudget decodes(lumora::kDecodePixelsInFlight);
  const std::string secret = lumora::load_signing_secret(options->data_dir);
  lumora::Service service(*options, store, runner, lumora::UrlSigner(secret), decodes);
  // Calls an earlier run left unfinished are queued again.
  for (const auto& call_id : store.unfinished_calls()) runner.enqueue(call_id);
  std::unique_ptr<lumora::WorldFeature> world;
  if (options->world.enabled) world = std::make_unique<lumora::WorldFeature>(*options, store, secret);

  // The lambda captures `world` by reference, so it sees the pointer as set just above; the world
  // routes are added only when the feature is on.
  lumora::ReferenceServer server(service, [&world](httplib::Server& routes) {
    if (world) world->install(routes);
  });
  if (!server.bind(options->host, options->port)) {
    std::fprintf(stderr, "lumora-reference: cannot listen on %s:%d\n", options->host.c_str(),
                 options->port);
    return 1;
  }
  // The world file host starts only once the main server has bound its port.
  if (world && !world->start_file_host()) {
    std::fprintf(stderr, "lumora-reference: cannot listen for world files on %s:%d\n",
                 options->host.c_str(), options->world.file_port);
    return 1;
  }
  std::printf("lumora-reference listening on http://%s:%d\n", options->host.c_str(),
              options->port);
  // Flushed so a parent that reads stdout through a pipe sees the line at once.
  std::fflush(stdout);

  std::thread([&server, &stop_signals] {
    int received = 0;
    // The first SIGINT or SIGTERM stops the server, which lets run() return and main exit with 0.
    sigwait(&stop_signals, &received);
    server.stop();
  }).detach();
  if (options->parent_pid > 0) {
    std::thread(watch_parent, options->parent_pid, std::ref(server)).detach();
  }
  // These detached threads use `server` and `service`, which live until main returns.
  if (options->engine_mode) std::thread(warm_up, std::ref(service)).detach();

  server.run();
  return 0;
}
