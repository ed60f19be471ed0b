// /edit with the user's own images API, through the running binary and a
// stand-in of that API: the picture comes back as the API made it (base64
// or link), the prompt carries the earlier requests, failures read as clear
// Chinese texts, and the key appears in no answer and no stored file.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "http_support.h"
#include "image_io.h"
#include "images_api_stand_in.h"
#include "service_process.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Developed;
using testing::ImagesApiStandIn;
using testing::ServiceProcess;
using testing::parse;

// A recognisable key: every test searches answers, and in one test stored files, for this exact
// string.
const char* const kKey = "sk-own-0123456789abcdef";

// How far `image` is from the negative of `photo`, per channel value.
double off_negative(const Image& image, const Image& photo) {
  double sum = 0;
  // An exact negative gives r + photo − 255 = 0 in every channel. The loop assumes both images are
  // the same size, which callers assert first.
  for (size_t i = 0; i < image.rgb.size(); ++i) sum += std::abs(int(image.rgb[i]) + int(photo.rgb[i]) - 255);
  return sum / image.rgb.size();
}

class OwnApiHttp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new ServiceProcess({"--density", "test", "--enhance", "--enhance-local-api"});
    auto c = service_->client();
    developed_ = new Developed(testing::develop_photo(c));
    api_ = new ImagesApiStandIn(kKey);
  }
  static void TearDownTestSuite() {
    delete api_;
    delete developed_;
    delete service_;
  }
  // A valid default request. Fields passed in replace the matching keys through json::update, so a
  // case names only what it changes.
  static json request(json fields = json::object()) {
    json body = {{"job_id", developed_->job_id()}, {"prompt", "换成雪景"}, {"base", ""},
                 {"history", json::array()}, {"ark_api_key", kKey}, {"image_api_url", api_->base_url()}};
    if (fields.is_object()) body.update(fields);
    return body;
  }
  static httplib::Result edit(const json& body, ServiceProcess& service = *service_) {
    auto c = service.client();
    // The token of the developed photo authorises the edit of its job.
    return c.Post("/edit", {{"X-Nelva-Token", developed_->token()}}, body.dump(), "application/json");
  }
  static Image picture(const json& answer) {
    auto c = service_->client();
    // The answer's file_url is fetched from the same service and decoded.
    auto file = c.Get(answer["file_url"].get<std::string>());
    EXPECT_TRUE(file && file->status == 200);
    return decode_photo(file->body, 0).image;
  }

  static ServiceProcess* service_;
  static Developed* developed_;
  static ImagesApiStandIn* api_;
};
// Static members shared by the suite; they stay null until SetUpTestSuite runs.
ServiceProcess* OwnApiHttp::service_ = nullptr;
Developed* OwnApiHttp::developed_ = nullptr;
ImagesApiStandIn* OwnApiHttp::api_ = nullptr;

TEST_F(OwnApiHttp, TheApisPictureBecomesTheVersionWhetherSentInlineOrByLink) {
  for (const auto answer : {ImagesApiStandIn::Answer::Base64, ImagesApiStandIn::Answer::Link}) {
    api_->script({answer});
    // The request_id must reappear as the prefix of the returned image name, "edit_" plus the id.
    auto res = edit(request({{"history", {"暖一点"}}, {"ark_model", "gpt-image-1"}, {"request_id", "00112233445566ff"}}));
    ASSERT_TRUE(res && res->status == 200) << (res ? res->body : "");
    const json body = parse(res);
    EXPECT_EQ(body["image"].get<std::string>().rfind("edit_00112233445566ff", 0), 0u) << body.dump();
    // The stand-in answers with the negative of what it was sent.
    const Image version = picture(body);
    const Image photo = decode_photo(api_->seen().back().image, 0).image;
    ASSERT_EQ(version.width, photo.width);
    ASSERT_EQ(version.height, photo.height);
    EXPECT_LT(off_negative(version, photo), 8);
  }
  // After the loop this is the Link request. The key must arrive as a bearer token, and the prompt
  // must carry both the history entry and the new prompt.
  const auto seen = api_->seen().back();
  EXPECT_EQ(seen.authorization, std::string("Bearer ") + kKey);
  EXPECT_EQ(seen.model, "gpt-image-1");
  EXPECT_NE(seen.prompt.find("暖一点"), std::string::npos) << seen.prompt;
  EXPECT_NE(seen.prompt.find("换成雪景"), std::string::npos) << seen.prompt;
}

TEST_F(OwnApiHttp, FailuresReadAsClearChineseAndNeverCarryTheKey) {
  using Answer = ImagesApiStandIn::Answer;
  struct Case {
    const char* what;
    ImagesApiStandIn::Script script;
    json fields;
    int status;
    const char* detail_part;
  };
  // An API error whose message quotes the key; the service must pass the message on with the key
  // masked as ***.
  const std::string quoting_key = json{{"error", {{"message", std::string("bad size for key ") + kKey}}}}.dump();
  const Case cases[] = {
      {"wrong key", {Answer::Base64}, {{"ark_api_key", "sk-wrong"}}, 502, "拒绝了这个 API Key"},
      {"quota", {Answer::Status, 429, "{}"}, {}, 503, "额度"},
      {"refused request", {Answer::Status, 400, quoting_key}, {}, 502, "bad size for key ***"},
      {"server fault", {Answer::Status, 500, "oops"}, {}, 502, "出错（500）"},
      {"not a picture", {Answer::NotAPicture}, {}, 502, "不是可以读取的图片"},
      {"no such endpoint", {Answer::Base64}, {{"image_api_url", api_->base_url() + "/nowhere"}}, 502, "images/edits"},
      {"nobody listening", {Answer::Base64}, {{"image_api_url", "http://127.0.0.1:" + std::to_string(testing::free_port()) + "/v1"}}, 502, "无法连接"},
      {"not http", {Answer::Base64}, {{"image_api_url", "file:///etc/passwd"}}, 400, "接口地址无效"},
      {"credentials in the address", {Answer::Base64}, {{"image_api_url", "http://user:pw@127.0.0.1/v1"}}, 400, "接口地址无效"},
      {"key without address", {Answer::Base64}, {{"image_api_url", ""}}, 400, "接口地址"},
  };
  for (const Case& k : cases) {
    api_->script(k.script);
    auto res = edit(request(k.fields));
    ASSERT_TRUE(res) << k.what;
    EXPECT_EQ(res->status, k.status) << k.what << ": " << res->body;
    EXPECT_TRUE(testing::has_chinese_detail(res)) << k.what << ": " << res->body;
    EXPECT_NE(res->body.find(k.detail_part), std::string::npos) << k.what << ": " << res->body;
    EXPECT_EQ(res->body.find(kKey), std::string::npos) << k.what;
  }
  // After all failures, no file under the service's data directory may contain the key.
  for (const auto& entry : fs::recursive_directory_iterator(service_->data_dir())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content.find(kKey), std::string::npos) << entry.path();
  }
}

TEST_F(OwnApiHttp, AnAddressOnThisMachineIsRefusedUnlessTheOperatorAllowsIt) {
  // A second service without --enhance-local-api, with its own job and token.
  ServiceProcess guarded({"--density", "test", "--enhance"});
  auto c = guarded.client();
  const Developed d = testing::develop_photo(c);
  const size_t calls = api_->seen().size();
  // IPv4 loopback, IPv6 loopback and a private 10.x address must all be refused with 400 before
  // any request is made.
  for (const std::string& address : {api_->base_url(), std::string("http://[::1]:9/v1"), std::string("http://10.1.2.3/v1")}) {
    json body = request({{"job_id", d.job_id()}, {"image_api_url", address}});
    auto res = c.Post("/edit", {{"X-Nelva-Token", d.token()}}, body.dump(), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << address << ": " << res->body;
    EXPECT_NE(res->body.find("内部网络"), std::string::npos) << res->body;
  }
  EXPECT_EQ(api_->seen().size(), calls);
}

}  // namespace
}  // namespace lumora
