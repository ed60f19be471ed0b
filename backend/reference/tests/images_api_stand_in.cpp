/*
 * Runs a local HTTP server that plays the images edit API for tests. The constructor binds a
 * loopback port and starts listening on its own thread. Tests choose the next reply with script
 * and read what was sent with seen. All handler state is guarded by one mutex. An edit reply can
 * return an error, a non-image payload, a link back to this server, or inline base64, each picture
 * being the negative of the uploaded JPEG.
 */
#include "images_api_stand_in.h"

#include <openssl/evp.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "image_io.h"

namespace lumora::testing {
namespace {

std::string base64(const std::string& bytes) {
  // Each 3 input bytes become 4 output characters, rounded up: "not a picture" is 13 bytes, so 20
  // characters.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                  reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  return out;
}

std::string negative_of(const std::string& jpeg) {
  Image image = decode_photo(jpeg, 0).image;
  // Inverts every channel so tests can tell the returned picture from the one they uploaded.
  for (auto& v : image.rgb) v = uint8_t(255 - v);
  return encode_jpeg(image, 95);
}

}  // namespace

ImagesApiStandIn::ImagesApiStandIn(std::string key) : key_(std::move(key)) {
  server_.Post("/v1/images/edits", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
  server_.Get("/files/picture.jpg", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    // Serves whatever the last Link answer stored, under the lock because answer writes it from
    // the server thread.
    res.set_content(linked_, "image/jpeg");
  });
  // Port 0 or less means binding failed, so the constructor throws rather than hand out a useless
  // URL.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("images API stand-in cannot bind");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ImagesApiStandIn::~ImagesApiStandIn() {
  // stop must come first, because listen_after_bind blocks and join would never return otherwise.
  server_.stop();
  thread_.join();
}

void ImagesApiStandIn::script(Script next) {
  std::lock_guard lock(mutex_);
  script_ = std::move(next);
}

std::string ImagesApiStandIn::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

std::vector<ImagesApiStandIn::Seen> ImagesApiStandIn::seen() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so callers never read the vector while a request is being
  // added.
  return seen_;
}

void ImagesApiStandIn::answer(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  const auto field = [&](const char* name) { return req.has_file(name) ? req.get_file_value(name).content : ""; };
  // Every request is recorded before the key check, so tests can inspect rejected calls too.
  seen_.push_back({req.get_header_value("Authorization"), field("prompt"), field("model"), field("image")});
  if (req.get_header_value("Authorization") != "Bearer " + key_) {
    res.status = 401;
    res.set_content(R"({"error":{"message":"Incorrect API key provided"}})", "application/json");
    return;
  }
  switch (script_.answer) {
    case Answer::Status:
      res.status = script_.status;
      res.set_content(script_.body, "application/json");
      return;
    case Answer::NotAPicture:
      res.set_content(nlohmann::json{{"data", {{{"b64_json", base64("not a picture")}}}}}.dump(), "application/json");
      return;
    case Answer::Link:
      // Stores the negative for the GET route before the reply sends the client there.
      linked_ = negative_of(seen_.back().image);
      res.set_content(nlohmann::json{{"data", {{{"url", "http://127.0.0.1:" + std::to_string(port_) +
                                                            "/files/picture.jpg?signature=1"}}}}}
                          .dump(),
                      "application/json");
      return;
    case Answer::Base64:
      res.set_content(nlohmann::json{{"created", 1}, {"data", {{{"b64_json", base64(negative_of(seen_.back().image))}}}}}.dump(),
                      "application/json");
      return;
  }
}

}  // namespace lumora::testing
