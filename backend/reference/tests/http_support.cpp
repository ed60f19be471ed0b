/*
 * Helpers that drive a running service over HTTP. They build and post multipart uploads of a
 * generated JPEG, parse answers without throwing, and poll a task's status until it ends. They
 * also open raw loopback sockets for clients that misbehave, read peak memory from /proc and list
 * file names under a folder. develop_photo chains upload and wait_for_task into one finished job.
 */
#include "http_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "image_io.h"

namespace lumora::testing {

using nlohmann::json;

const char* const kBoundary = "lumora-test-boundary";

std::string photo_jpeg(int width, int height) {
  return encode_jpeg(gradient_image(width, height), 90);
}

httplib::Result upload(httplib::Client& cli, const std::vector<FormField>& fields) {
  return cli.Post("/generate", multipart_body(fields, kBoundary),
                  std::string("multipart/form-data; boundary=") + kBoundary);
}

// Parses without throwing, so a body that is not JSON gives a discarded value instead of an
// exception; `res` must hold a response.
json parse(const httplib::Result& res) { return json::parse(res->body, nullptr, false); }

bool has_chinese_detail(const httplib::Result& res) {
  const json body = parse(res);
  if (!body.is_object() || !body.contains("detail") || !body["detail"].is_string()) return false;
  const std::string detail = body["detail"];
  // Any byte with its high bit set counts, which means any non-ASCII UTF-8 text in the detail
  // passes.
  return std::any_of(detail.begin(), detail.end(), [](char c) { return (c & 0x80) != 0; });
}

json wait_for_task(httplib::Client& cli, const std::string& call_id, const std::string& token) {
  // 1200 polls with 50 ms between them gives about a minute before giving up, plus the time the
  // requests take.
  for (int i = 0; i < 1200; ++i) {
    auto res = cli.Get("/status/" + call_id, {{"X-Nelva-Token", token}});
    // A failed request or any status other than 200 ends the wait at once with null.
    if (!res || res->status != 200) return json();
    json body = parse(res);
    if (body["status"] == "done" || body["status"] == "error") return body;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return json();
}

Developed develop_photo(httplib::Client& cli, bool render_video) {
  Developed d;
  auto res = upload(cli, {{"image", photo_jpeg(), "photo.jpg"},
                          {"render_video", render_video ? "true" : "false"},
                          {"enhance", "false"}});
  EXPECT_TRUE(res && res->status == 200);
  d.answer = parse(res);
  d.done = wait_for_task(cli, d.answer["call_id"], d.token());
  EXPECT_EQ(d.done["status"], "done") << d.done.dump();
  return d;
}

int connect_loopback(int port, const char* source) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (source) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    // Binding before connecting makes the connection come from that source address.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int64_t peak_resident_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The VmHWM value is in kB; stoll skips the leading spaces and stops at " kB", and dividing by
    // 1024 truncates to whole MiB.
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) / 1024;
  }
  return -1;
}

bool closed_by_peer(int fd, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  char sink[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Each poll waits at most 100 ms, so the deadline is checked regularly even when nothing
    // arrives.
    if (::poll(&p, 1, 100) <= 0) continue;
    // recv returns 0 on an orderly close and below 0 on an error, and both count as closed; data
    // that does arrive is thrown away and the wait goes on.
    if (::recv(fd, sink, sizeof sink, 0) <= 0) return true;
  }
  return false;
}

std::vector<std::string> files_below(const std::filesystem::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Only bare file names are kept, so the same name in two folders appears twice.
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace lumora::testing
