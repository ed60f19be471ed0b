// What the HTTP tests share: uploads and developments through the running
// service, answer parsing, raw sockets for clients that misbehave.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test_support.h"

namespace lumora::testing {

extern const char* const kBoundary;

std::string photo_jpeg(int width = 96, int height = 64);
httplib::Result upload(httplib::Client& cli, const std::vector<FormField>& fields);
nlohmann::json parse(const httplib::Result& res);
bool has_chinese_detail(const httplib::Result& res);

struct Developed {
  nlohmann::json answer;  // the /generate answer
  nlohmann::json done;    // the final /status answer
  std::string token() const { return answer["job_token"]; }
  std::string job_id() const { return answer["job_id"]; }
  std::string url(const std::string& field) const {
    return done["file_urls"][done[field].get<std::string>()];
  }
};

// Polls /status until the task is done or failed; null when it never ends.
nlohmann::json wait_for_task(httplib::Client& cli, const std::string& call_id,
                             const std::string& token);
Developed develop_photo(httplib::Client& cli, bool render_video = false);

// A blocking TCP connection to 127.0.0.1:`port`, from `source` (another
// loopback address, so a test can be several clients) when given; -1 when it
// fails.
int connect_loopback(int port, const char* source = nullptr);
// The process's peak resident memory in MiB, from /proc.
int64_t peak_resident_mib(pid_t pid);
// True once the peer has closed `fd` (after draining what it sent), false
// when it is still open after `wait`.
bool closed_by_peer(int fd, std::chrono::milliseconds wait);

// Names of every file below `root`.
std::vector<std::string> files_below(const std::filesystem::path& root);

}  // namespace lumora::testing
