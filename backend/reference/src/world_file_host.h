// The world files' host: its own port, serving each finished world's files
// at `/worlds/<world_id>/<name>` only through signed links that expire.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <memory>
#include <string>

#include "listening_servers.h"
#include "signing.h"
#include "world_store.h"

namespace lumora {

// One world file as a signed link names it.
struct WorldFileRequest {
  std::string world_id;
  std::string name;
  std::string expires;
  std::string signature;
};

class WorldFileHost {
 public:
  // `secret` is the service's signing key; links are signed with a key
  // derived from it, so they never pass as the works' file links.
  WorldFileHost(const WorldStore& worlds, const std::string& secret, const std::string& host,
                int port, int64_t link_seconds);

  // Where the files are served, e.g. "http://127.0.0.1:8001".
  const std::string& base_url() const { return base_url_; }
  int port() const { return port_; }
  // An absolute signed link to one of a world's files.
  std::string link(const std::string& world_id, const std::string& name) const;

  // Answers a GET or HEAD for the file, streamed from disk, after checking
  // its link; `held` is kept until the answer is sent.
  void send(const WorldFileRequest& file, const httplib::Request& req, httplib::Response& res,
            std::shared_ptr<void> held = nullptr) const;

  bool bind(const std::string& host);
  void run();
  void stop();

 private:
  void install(httplib::Server& server);
  void serve(const httplib::Request& req, httplib::Response& res) const;

  const WorldStore& worlds_;
  UrlSigner signer_;
  std::string base_url_;
  int port_;
  int64_t link_seconds_;
  ListeningServers servers_;
};

}  // namespace lumora
