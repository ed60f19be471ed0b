// The world calls of the service protocol: start a generation (idempotent on
// the caller's request id), find it again by request id, follow its
// operation, and fetch the finished world with signed links to its files;
// plus the `/world-file/` relay. Every call needs the work's access token.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "job_store.h"
#include "options.h"
#include "world_file_host.h"
#include "world_relay.h"
#include "world_runner.h"
#include "world_store.h"

namespace lumora {

class WorldRoutes {
 public:
  WorldRoutes(const JobStore& jobs, WorldStore& worlds, WorldRunner& runner,
              const WorldFileHost& files, const WorldRelay& relay, const WorldOptions& options,
              Density density);

  // Registers the routes; must come before the service's own, which refuse
  // world calls when the generator is off.
  void install(httplib::Server& server);

 private:
  void start(const httplib::Request& req, httplib::Response& res);
  void request(const httplib::Request& req, httplib::Response& res);
  void operation(const httplib::Request& req, httplib::Response& res);
  void world(const httplib::Request& req, httplib::Response& res);

  // The job named by the `job_id` query when the caller's token opens it;
  // otherwise the refusal is already written to `res`.
  std::optional<std::string> opened_job(const httplib::Request& req, httplib::Response& res) const;
  // The file host's address as the caller reaches it (its host name, the file port).
  std::string file_base(const httplib::Request& req) const;
  nlohmann::json world_json(const Generation& generation, const std::string& file_base) const;
  nlohmann::json operation_json(const Generation& generation, const std::string& file_base) const;

  const JobStore& jobs_;
  WorldStore& worlds_;
  WorldRunner& runner_;
  const WorldFileHost& files_;
  const WorldRelay& relay_;
  WorldOptions options_;
  Density density_;
};

}  // namespace lumora
