/*
 * Members are built in declaration order, each from the ones before it, so that order must hold;
 * the file host serves on its own thread, which stop ends and joins.
 */
#include "world_feature.h"

namespace lumora {

WorldFeature::WorldFeature(const Options& options, const JobStore& jobs,
                           const std::string& signing_secret)
    : host_(options.host),
      worlds_(jobs.data_dir()),
      runner_(jobs, worlds_, options.density, options.world),
      files_(worlds_, signing_secret, options.host, options.world.file_port,
             options.world.link_seconds),
      relay_(files_),
      routes_(jobs, worlds_, runner_, files_, relay_, options.world, options.density) {
  // Requeued only once the runner and routes exist.
  for (const auto& world_id : worlds_.unfinished()) runner_.enqueue(world_id);
}

WorldFeature::~WorldFeature() { stop(); }

bool WorldFeature::start_file_host() {
  if (!files_.bind(host_)) return false;
  file_host_thread_ = std::thread([this] { files_.run(); });
  return true;
}

void WorldFeature::stop() {
  files_.stop();
  // The joinable check lets stop run twice, from a caller and again from the destructor.
  if (file_host_thread_.joinable()) file_host_thread_.join();
}

}  // namespace lumora
