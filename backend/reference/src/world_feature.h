// The world generator as one piece of the service: its store, its worker,
// its file host on a port of its own and its routes on the service's port.
#pragma once

#include <httplib.h>

#include <string>
#include <thread>

#include "job_store.h"
#include "options.h"
#include "world_file_host.h"
#include "world_relay.h"
#include "world_routes.h"
#include "world_runner.h"
#include "world_store.h"

namespace lumora {

class WorldFeature {
 public:
  // Generations left unfinished by the last run are started again.
  WorldFeature(const Options& options, const JobStore& jobs, const std::string& signing_secret);
  ~WorldFeature();
  WorldFeature(const WorldFeature&) = delete;
  WorldFeature& operator=(const WorldFeature&) = delete;

  void install(httplib::Server& server) { routes_.install(server); }
  // Starts the file host; false when its port cannot be bound.
  bool start_file_host();
  void stop();
  const WorldFileHost& file_host() const { return files_; }

 private:
  std::string host_;
  WorldStore worlds_;
  WorldRunner runner_;
  WorldFileHost files_;
  WorldRelay relay_;
  WorldRoutes routes_;
  std::thread file_host_thread_;
};

}  // namespace lumora
