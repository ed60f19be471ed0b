// The HTTP protocol of the reconstruction service, installed on an httplib
// server: health, uploads, task status, signed files, refusals of features
// that need an outside model, CORS and the web UI.
#pragma once

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "assist_routes.h"
#include "decode_budget.h"
#include "image_io.h"
#include "job_runner.h"
#include "job_store.h"
#include "options.h"
#include "signing.h"

namespace lumora {

constexpr size_t kMaxPhotoBytes = 20 * 1024 * 1024;
// Pixels that upload decodes may hold at once: one photo at the size limit
// (about 300 MB while it is decoded and stored as JPEG) or several smaller ones.
constexpr int64_t kDecodePixelsInFlight = kMaxPhotoPixels;
// Signed links stay valid this long; the page renews them before they lapse.
constexpr int64_t kLinkLifetimeSeconds = 6 * 3600;

enum class EnginePhase { Loading, Ready, Error };

class Service {
 public:
  Service(const Options& options, JobStore& store, JobRunner& runner, UrlSigner signer,
          DecodeBudget& decodes);

  void install(httplib::Server& server);
  // Engine mode: the warm-up state reported by /healthz.
  void set_phase(EnginePhase phase, std::string message = {});

 private:
  void healthz(const httplib::Request& req, httplib::Response& res);
  void generate(const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader& reader);
  void status(const httplib::Request& req, httplib::Response& res);
  void files(const httplib::Request& req, httplib::Response& res);
  void file(const httplib::Request& req, httplib::Response& res);
  void rerender(const httplib::Request& req, httplib::Response& res);
  void web(const httplib::Request& req, httplib::Response& res);

  bool authorised(const httplib::Request& req, const std::string& job_id) const;
  // Whether the feature behind `path` is switched on (paths of no feature are).
  bool feature_on(const std::string& path) const;
  nlohmann::json signed_file_urls(const std::string& job_id) const;
  std::string container_for(const std::string& job_id, const std::string& name);

  Options options_;
  JobStore& store_;
  JobRunner& runner_;
  UrlSigner signer_;
  DecodeBudget& decodes_;
  std::mutex container_mutex_;
  mutable std::mutex phase_mutex_;
  EnginePhase phase_ = EnginePhase::Ready;
  std::string phase_message_;
  std::unique_ptr<AssistRoutes> assist_;  // none: the assistant is off
};

}  // namespace lumora
