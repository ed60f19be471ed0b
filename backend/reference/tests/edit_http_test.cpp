// /edit through the running binary with the built-in photo editor switched
// on: new versions as signed files of the job, their sizes, the refusals
// (nothing written), and developing a version again as a task of the job.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "http_support.h"
#include "image_io.h"
#include "service_process.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Developed;
using testing::ServiceProcess;
using testing::develop_photo;
using testing::files_below;
using testing::has_chinese_detail;
using testing::parse;
using testing::photo_jpeg;
using testing::upload;
using testing::wait_for_task;

// Concatenates text the given number of times; 1333 copies of a three-character phrase plus one
// more character make exactly 4000 characters.
std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Default prompt for edits; the answer's note is expected to mention its white balance part.
const char* const kWarmer = "白平衡 +800K，整体变暖；颗粒数量 20、大小 25";

// Shares one service, started with the photo editor on, and one developed photo between its tests.
// Tests that count files, damage a source or need a fresh history develop their own photo, leaving
// the shared job untouched.
class EditHttp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new ServiceProcess({"--density", "test", "--enhance"});
    auto cli = service_->client();
    developed_ = new Developed(develop_photo(cli));
  }
  static void TearDownTestSuite() {
    delete developed_;
    delete service_;
  }
  httplib::Client cli() { return service_->client(); }
  // Every job call is authorised by the job's token in this header; a missing or wrong token gets
  // 403.
  static httplib::Headers auth(const Developed& d) { return {{"X-Nelva-Token", d.token()}}; }
  // A complete, valid /edit body. update replaces whole top-level fields, so each test changes
  // only what it names.
  static json request(const Developed& d, json fields = json::object()) {
    json body = {{"job_id", d.job_id()}, {"prompt", kWarmer}, {"pad_ratio", 0},
                 {"base", ""}, {"history", json::array()}, {"edit_strength", "gentle"},
                 {"output_resolution", "1k"}};
    body.update(fields);
    return body;
  }
  httplib::Result edit(const Developed& d, const json& body) {
    auto c = cli();
    return c.Post("/edit", auth(d), body.dump(), "application/json");
  }
  // Downloads the version named by the answer's file_url and decodes it.
  static Image fetched_image(httplib::Client& c, const json& answer) {
    auto file = c.Get(answer["file_url"].get<std::string>());
    EXPECT_TRUE(file && file->status == 200);
    return decode_photo(file->body, 0).image;
  }
  fs::path job_dir(const Developed& d) const { return service_->data_dir() / "jobs" / d.job_id(); }

  // Created in SetUpTestSuite and deleted in TearDownTestSuite, the developed photo before the
  // service it belongs to.
  static ServiceProcess* service_;
  static Developed* developed_;
};
ServiceProcess* EditHttp::service_ = nullptr;
Developed* EditHttp::developed_ = nullptr;

TEST_F(EditHttp, HealthSaysTheEditorIsOn) {
  auto c = cli();
  EXPECT_EQ(parse(c.Get("/healthz"))["enhance"], true);
}

TEST_F(EditHttp, AnEditIsANewSignedVersionOfTheJob) {
  const Developed& d = *developed_;
  auto res = edit(d, request(d));
  ASSERT_TRUE(res && res->status == 200) << (res ? res->body : "");
  const json answer = parse(res);
  const std::string name = answer["image"];
  // Version names are edit_ followed by 32 lowercase hex digits and .jpg.
  EXPECT_TRUE(std::regex_match(name, std::regex("edit_[0-9a-f]{32}\\.jpg"))) << name;
  EXPECT_NE(answer["note"].get<std::string>().find("白平衡"), std::string::npos) << answer.dump();
  auto c = cli();
  const Image version = fetched_image(c, answer);
  EXPECT_EQ(version.width, 96);  // a small photo is never enlarged
  EXPECT_EQ(version.height, 64);
  // The job lists the version, so a page that lost the answer finds it again.
  auto files = c.Get("/files/" + d.job_id(), auth(d));
  EXPECT_TRUE(parse(files)["file_urls"].contains(name));
  // The same request gives the same picture; a later edit can start from it.
  auto again = edit(d, request(d));
  ASSERT_EQ(again->status, 200);
  EXPECT_EQ(fetched_image(c, parse(again)).rgb, version.rgb);
  auto further = edit(d, request(d, {{"base", name}, {"prompt", "黑白"}}));
  ASSERT_EQ(further->status, 200) << further->body;
}

// Averages one channel over all pixels by stepping three bytes at a time through interleaved RGB;
// channel 0 is red, 1 green and 2 blue.
double mean_of(const Image& image, int channel) {
  double sum = 0;
  for (size_t i = channel; i < image.rgb.size(); i += 3) sum += image.rgb[i];
  return sum / (image.rgb.size() / 3);
}

// "暖一点" then "再亮一点": the second edit continues from the first, so the
// result is both warmer and brighter than the photo. Without a chosen base the
// reported history makes the newest version the starting point; a version
// made for a tagged request carries the tag at the start of its name.
TEST_F(EditHttp, EditsInARowBuildOnEachOther) {
  auto c = cli();
  const Developed d = develop_photo(c);
  const Image photo = decode_photo(testing::photo_jpeg(), 0).image;
  // A 16-hex-digit request_id becomes the start of the version name, right after edit_.
  auto warm = edit(d, request(d, {{"prompt", "暖一点"}, {"request_id", "0123456789abcdef"}}));
  ASSERT_TRUE(warm && warm->status == 200) << warm->body;
  EXPECT_EQ(parse(warm)["image"].get<std::string>().rfind("edit_0123456789abcdef", 0), 0u);
  const Image warmer = fetched_image(c, parse(warm));
  auto bright = edit(d, request(d, {{"prompt", "再亮一点"}, {"history", {"暖一点"}}}));
  ASSERT_TRUE(bright && bright->status == 200) << bright->body;
  const Image both = fetched_image(c, parse(bright));
  // Warmth is mean red minus mean blue. Each check needs a margin of more than 3 levels, and
  // brightness is read from the green mean.
  const auto warmth = [](const Image& i) { return mean_of(i, 0) - mean_of(i, 2); };
  EXPECT_GT(warmth(warmer), warmth(photo) + 3);
  EXPECT_GT(warmth(both), warmth(photo) + 3);
  EXPECT_GT(mean_of(both, 1), mean_of(warmer, 1) + 3);
}

TEST_F(EditHttp, OutputSizeFollowsTheResolutionAndTheExtension) {
  auto c = cli();
  // A 1600×1200 photo uploaded without a video. Only the upload answer is needed to edit it, so
  // the Developed is filled by hand.
  auto up = upload(c, {{"image", photo_jpeg(1600, 1200), "big.jpg"}, {"render_video", "false"}});
  ASSERT_TRUE(up && up->status == 200);
  Developed d;
  d.answer = parse(up);
  struct Case {
    const char* resolution;
    double pad;
    int width, height;
  };
  // 1k is about 2^20 pixels at the photo's 4:3 shape: sqrt(1,048,576 × 3/4) ≈ 887 high, and 887 ×
  // 4/3 ≈ 1182 wide. A pad of 0.1 adds a tenth per side, so 1600 × 1.2 = 1920 and 1200 × 1.2 =
  // 1440.
  const Case cases[] = {
      {"1k", 0, 1182, 887},        // about a million pixels, same shape
      {"2k", 0, 1600, 1200},       // not enlarged past the photo
      {"original", 0, 1600, 1200},
      {"original", 0.1, 1920, 1440},  // grown by a tenth on every side
      {"1k", 0.25, 1182, 887},     // the whole canvas stays at about a million pixels
  };
  for (const Case& k : cases) {
    auto res = edit(d, request(d, {{"output_resolution", k.resolution}, {"pad_ratio", k.pad}}));
    ASSERT_TRUE(res && res->status == 200) << k.resolution << " " << res->body;
    const Image out = fetched_image(c, parse(res));
    // Two pixels either way are allowed for rounding.
    EXPECT_NEAR(out.width, k.width, 2) << k.resolution << " pad " << k.pad;
    EXPECT_NEAR(out.height, k.height, 2) << k.resolution << " pad " << k.pad;
  }
}

TEST_F(EditHttp, RefusalsWriteNothing) {
  auto c = cli();
  const Developed d = develop_photo(c);
  // A well-formed job id of 32 hex digits that no job holds.
  const std::string other_job = std::string(32, 'a');
  struct Case {
    std::string what;
    json body;
    httplib::Headers headers;
    int status;
    const char* detail_part;
  };
  const httplib::Headers good = auth(d);
  // An empty detail_part always matches, since find of an empty string returns 0; those rows check
  // only the status and a Chinese detail. The 4000 limit counts characters: 4001 single characters
  // are refused.
  const Case cases[] = {
      {"no token", request(d), {}, 403, ""},
      {"wrong token", request(d), {{"X-Nelva-Token", "wrong"}}, 403, ""},
      {"unknown job", request(d, {{"job_id", other_job}}), good, 404, ""},
      {"empty prompt", request(d, {{"prompt", "  \n"}}), good, 400, ""},
      {"prompt over 4000", request(d, {{"prompt", repeated("暖", 4001)}}),
       good, 400, "4000"},
      {"pad too large", request(d, {{"pad_ratio", 0.6}}), good, 400, "扩图"},
      {"pad negative", request(d, {{"pad_ratio", -0.1}}), good, 400, "扩图"},
      {"pad as text", request(d, {{"pad_ratio", "0.2"}}), good, 400, ""},
      {"unknown strength", request(d, {{"edit_strength", "max"}}), good, 400, ""},
      {"unknown resolution", request(d, {{"output_resolution", "4k"}}), good, 400, ""},
      {"history not texts", request(d, {{"history", json::array({1, 2})}}), good, 400, ""},
      {"unknown base", request(d, {{"base", "edit_" + std::string(32, 'b') + ".jpg"}}), good, 404, ""},
      {"base outside the job", request(d, {{"base", "../signing.key"}}), good, 404, ""},
      {"own key without its address", request(d, {{"ark_api_key", "sk-test-secret-key"}, {"ark_model", "m"}}),
       good, 400, "接口地址"},
      {"request tag not hex", request(d, {{"request_id", "../../x"}}), good, 400, "request_id"},
      {"nothing it can do", request(d, {{"prompt", "去掉这个人"}}), good, 422, "去掉这个人"},
  };
  // The job folder's listing must be identical after all the refused requests below.
  const auto before = files_below(job_dir(d));
  for (const Case& k : cases) {
    auto res = c.Post("/edit", k.headers, k.body.dump(), "application/json");
    ASSERT_TRUE(res) << k.what;
    EXPECT_EQ(res->status, k.status) << k.what << ": " << res->body;
    EXPECT_TRUE(has_chinese_detail(res)) << k.what << ": " << res->body;
    EXPECT_NE(res->body.find(k.detail_part), std::string::npos) << k.what << ": " << res->body;
  }
  EXPECT_EQ(files_below(job_dir(d)), before);
  // The own key is neither echoed nor kept anywhere in the data folder.
  for (const auto& entry : fs::recursive_directory_iterator(service_->data_dir())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content.find("sk-test-secret-key"), std::string::npos) << entry.path();
  }
  // A 4000-character prompt is still accepted.
  EXPECT_EQ(edit(d, request(d, {{"prompt", repeated("暖一点", 1333) + "。"}}))->status, 200);
}

TEST_F(EditHttp, ADamagedSourceIsRefused) {
  auto c = cli();
  const Developed d = develop_photo(c);
  // Overwriting original.jpg with text leaves the job's source undecodable; the edit must be
  // refused with 422 and change no file in the folder.
  std::ofstream(job_dir(d) / "original.jpg", std::ios::trunc) << "no longer a photo";
  const auto before = files_below(job_dir(d));
  auto res = edit(d, request(d));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 422) << res->body;
  EXPECT_TRUE(has_chinese_detail(res));
  EXPECT_EQ(files_below(job_dir(d)), before);
}

TEST_F(EditHttp, WhatCannotBeDoneIsNamedBesideWhatWasDone) {
  const Developed& d = *developed_;
  // A prompt mixing an unsupported request with a supported one still succeeds, unlike the bare
  // unsupported prompt refused with 422.
  auto res = edit(d, request(d, {{"prompt", "去掉这个人，再暖一点"}}));
  ASSERT_TRUE(res && res->status == 200) << res->body;
  const json answer = parse(res);
  EXPECT_NE(answer["note"].get<std::string>().find("去掉这个人"), std::string::npos) << answer.dump();
  EXPECT_EQ(answer["unsupported"].size(), 1u);
}

TEST_F(EditHttp, AnEditedVersionDevelopsAsANewTaskOfTheJob) {
  const Developed& d = *developed_;
  auto res = edit(d, request(d, {{"pad_ratio", 0.25}}));
  ASSERT_TRUE(res && res->status == 200) << res->body;
  const std::string name = parse(res)["image"];
  auto c = cli();
  // /rerender takes a version name of the job as source and answers with a call_id; waiting on it
  // with the job token yields the finished task.
  auto again = c.Post("/rerender", auth(d), json{{"job_id", d.job_id()}, {"source", name}}.dump(),
                      "application/json");
  ASSERT_TRUE(again && again->status == 200) << again->body;
  const json done = wait_for_task(c, parse(again)["call_id"], d.token());
  ASSERT_EQ(done["status"], "done") << done.dump();
  EXPECT_EQ(done["job_id"], d.job_id());
  // Same job, but a different viewer file from the first development.
  EXPECT_NE(done["viewer_file"], d.done["viewer_file"]);
  // A version name that the job does not hold is refused.
  auto unknown = c.Post("/rerender", auth(d),
                        json{{"job_id", d.job_id()}, {"source", "edit_" + std::string(32, 'c') + ".jpg"}}.dump(),
                        "application/json");
  EXPECT_EQ(unknown->status, 404);
}

// Versions are part of the job across a restart; a version file the job
// never recorded (the service stopped while writing it) is cleared away.
TEST(EditHttpRestart, VersionsSurviveARestartAndUnrecordedOnesAreCleared) {
  // A data folder of its own, so the restart sees only this test's job; it is removed at the end.
  const fs::path data = testing::fresh_temp_dir("lumora-edit-restart-");
  std::string job_id, token, name;
  const std::string stray = "edit_" + std::string(32, 'd') + ".jpg";
  {
    ServiceProcess first({"--density", "test", "--enhance"}, data);
    auto c = first.client();
    const Developed d = develop_photo(c);
    job_id = d.job_id();
    token = d.token();
    // Only job_id and prompt are sent, so every other field takes the service's default.
    auto res = c.Post("/edit", {{"X-Nelva-Token", token}},
                      json{{"job_id", job_id}, {"prompt", kWarmer}}.dump(), "application/json");
    ASSERT_TRUE(res && res->status == 200) << res->body;
    name = parse(res)["image"];
    // The first service is stopped before the stray file is written, so only the second start can
    // find it.
    first.stop();
  }
  std::ofstream(data / "jobs" / job_id / stray) << "half a picture";
  ServiceProcess second({"--density", "test", "--enhance"}, data);
  auto c = second.client();
  const json urls = parse(c.Get("/files/" + job_id, {{"X-Nelva-Token", token}}))["file_urls"];
  EXPECT_TRUE(urls.contains(name)) << urls.dump();
  EXPECT_FALSE(urls.contains(stray));
  // The unrecorded file is neither listed nor left on disk once the second service has started.
  EXPECT_FALSE(fs::exists(data / "jobs" / job_id / stray));
  fs::remove_all(data);
}

TEST(EditHttpOff, WithoutTheSettingEditsAreRefused) {
  // Started without --enhance, so health reports the editor off and /edit answers 501 with a
  // Chinese detail.
  ServiceProcess service;
  auto c = service.client();
  EXPECT_EQ(parse(c.Get("/healthz"))["enhance"], false);
  const Developed d = develop_photo(c);
  auto res = c.Post("/edit", {{"X-Nelva-Token", d.token()}},
                    json{{"job_id", d.job_id()}, {"prompt", kWarmer}}.dump(), "application/json");
  EXPECT_EQ(res->status, 501);
  EXPECT_TRUE(has_chinese_detail(res));
}

}  // namespace
}  // namespace lumora
