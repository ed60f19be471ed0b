// The service over HTTP: the running binary, real files in a temp data folder.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "http_support.h"
#include "image_io.h"
#include "service_process.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Developed;
using testing::FormField;
using testing::ServiceProcess;
using testing::develop_photo;
using testing::has_chinese_detail;
using testing::kBoundary;
using testing::parse;
using testing::photo_jpeg;
using testing::upload;
using testing::wait_for_task;

// The media type named in Accept to ask for the packed form of a viewer scene; decode_container
// must turn that form back into the plain bytes.
const char* const kContainerType = "application/vnd.lumora.splat+gzip";

// The service grants every page; the local engine grants the app's own
// pages and loopback ones by naming the page's origin.
bool grants(const httplib::Result& answer, const std::string& origin) {
  // A failed request has no headers and so grants nothing.
  if (!answer) return false;
  const std::string granted = answer->get_header_value("Access-Control-Allow-Origin");
  return granted == "*" || granted == origin;
}

// Every test in this suite shares one service process and one photo developed with video rendering
// asked for; both are made once before the first test and deleted after the last. Tests that would
// damage that job's files develop a job of their own.
class Http : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new ServiceProcess();
    auto cli = service_->client();
    developed_ = new Developed(develop_photo(cli, true));
  }
  static void TearDownTestSuite() {
    delete developed_;
    delete service_;
  }
  httplib::Client cli() { return service_->client(); }

  static ServiceProcess* service_;
  static Developed* developed_;
};
ServiceProcess* Http::service_ = nullptr;
Developed* Http::developed_ = nullptr;

TEST_F(Http, HealthSaysWhatThisServiceCanDo) {
  auto c = cli();
  auto res = c.Get("/healthz");
  ASSERT_TRUE(res);
  const json h = parse(res);
  EXPECT_EQ(h["ok"], true);
  EXPECT_TRUE(h["device"].is_string());
  // Each of these optional features is reported as switched off.
  for (const char* off : {"serverless", "assist", "assist_vision", "assist_search", "world"}) {
    EXPECT_EQ(h[off], false) << off;
  }
  // Only the local engine names itself, with the phase of its model.
  EXPECT_EQ(h.contains("engine"), testing::testing_local_engine());
  if (testing::testing_local_engine()) EXPECT_EQ(h["engine"], "lumora-local-engine");
}

TEST_F(Http, WholeJobCycle) {
  const Developed& d = *developed_;
  // A job id is exactly 32 lowercase hex digits.
  EXPECT_TRUE(std::regex_match(d.job_id(), std::regex("[0-9a-f]{32}")));
  EXPECT_FALSE(d.token().empty());
  EXPECT_TRUE(d.answer["call_id"].is_string());
  EXPECT_TRUE(d.answer["file_urls"].contains("original.jpg"));
  const std::string ply = d.done["ply_file"], viewer = d.done["viewer_file"],
                    mobile = d.done["mobile_viewer_file"];
  EXPECT_TRUE(std::regex_match(ply, std::regex("scene_[0-9a-f]{32}\\.ply")));
  // The viewer and mobile names are the PLY name with its four-character ".ply" replaced.
  EXPECT_EQ(viewer, ply.substr(0, ply.size() - 4) + ".splat");
  EXPECT_EQ(mobile, ply.substr(0, ply.size() - 4) + "_mobile.splat");
  EXPECT_EQ(d.done["job_id"], d.job_id());
  // The shared job asked for video, yet the finished task names no video file.
  EXPECT_FALSE(d.done.contains("mp4_file"));
  EXPECT_NE(d.done["stage"].get<std::string>().find("工作室"), std::string::npos);

  auto c = cli();  // signed links work without the token header
  auto ply_res = c.Get(d.url("ply_file"));
  auto viewer_res = c.Get(d.url("viewer_file"));
  auto mobile_res = c.Get(d.url("mobile_viewer_file"));
  auto photo_res = c.Get(d.done["file_urls"]["original.jpg"].get<std::string>());
  ASSERT_TRUE(ply_res && viewer_res && mobile_res && photo_res);
  ASSERT_EQ(ply_res->status, 200);
  EXPECT_EQ(photo_res->get_header_value("Content-Type"), "image/jpeg");
  std::smatch count;
  // The splat count comes from the PLY header and is used to size the viewer file.
  ASSERT_TRUE(std::regex_search(ply_res->body, count, std::regex("element vertex (\\d+)")));
  const size_t splats = std::stoul(count[1]);
  // The viewer file holds 32 bytes per splat, and a 96 by 64 photo must give at least one splat
  // per pixel, which is at least 6144.
  EXPECT_EQ(viewer_res->body.size(), splats * 32);
  EXPECT_GT(splats, 96u * 64u - 1);
  // The mobile file is less than half the size of the viewer file and still holds whole 32-byte
  // records.
  EXPECT_LT(mobile_res->body.size(), viewer_res->body.size() / 2);
  EXPECT_EQ(mobile_res->body.size() % 32, 0u);
}

TEST_F(Http, RangesHeadAndStableEtags) {
  auto c = cli();
  const std::string url = developed_->url("viewer_file");
  auto whole = c.Get(url);
  ASSERT_TRUE(whole && whole->status == 200);
  const std::string& bytes = whole->body;
  const std::string size = std::to_string(bytes.size());
  const std::string etag = whole->get_header_value("ETag");
  // A strong ETag is a quoted value with no W/ prefix.
  EXPECT_TRUE(std::regex_match(etag, std::regex("\"[^\"]+\"")));  // strong
  EXPECT_EQ(whole->get_header_value("Content-Length"), size);
  struct Case {
    std::string range;
    int status;
    std::string content_range;
    size_t first, length;
  };
  const size_t n = bytes.size();
  const Case cases[] = {
      {"bytes=0-99", 206, "bytes 0-99/" + size, 0, 100},
      {"bytes=100-", 206, "bytes 100-" + std::to_string(n - 1) + "/" + size, 100, n - 100},
      {"bytes=-32", 206, "bytes " + std::to_string(n - 32) + "-" + std::to_string(n - 1) + "/" + size, n - 32, 32},
      {"bytes=10-" + std::to_string(n + 500), 206, "bytes 10-" + std::to_string(n - 1) + "/" + size, 10, n - 10},
      {"bytes=" + size + "-", 416, "bytes */" + size, 0, 0},
      {"bytes=" + std::to_string(n + 10) + "-" + std::to_string(n + 20), 416, "bytes */" + size, 0, 0},
  };
  for (const auto& k : cases) {
    auto res = c.Get(url, {{"Range", k.range}});
    ASSERT_TRUE(res) << k.range;
    EXPECT_EQ(res->status, k.status) << k.range;
    EXPECT_EQ(res->get_header_value("Content-Range"), k.content_range) << k.range;
    if (k.status == 206) {
      EXPECT_EQ(res->body, bytes.substr(k.first, k.length)) << k.range;
      EXPECT_EQ(res->get_header_value("ETag"), etag);
    }
  }
  auto head = c.Head(url);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), size);
  EXPECT_EQ(head->get_header_value("ETag"), etag);
  EXPECT_TRUE(head->body.empty());
  // A second plain GET must give the same ETag, so the tag depends only on the file.
  EXPECT_EQ(c.Get(url)->get_header_value("ETag"), etag);
}

TEST_F(Http, ContainerOnAcceptUnpacksToTheViewerScene) {
  auto c = cli();
  const std::string url = developed_->url("viewer_file");
  const std::string plain = c.Get(url)->body;
  auto packed = c.Get(url, {{"Accept", std::string(kContainerType) + ", application/octet-stream"}});
  ASSERT_TRUE(packed && packed->status == 200);
  EXPECT_EQ(packed->get_header_value("Content-Type"), kContainerType);
  EXPECT_EQ(testing::decode_container(packed->body), plain);
  // The packed form has its own ETag, different from the plain file's.
  EXPECT_NE(packed->get_header_value("ETag"), c.Get(url)->get_header_value("ETag"));
  auto tail = c.Get(url, {{"Accept", kContainerType}, {"Range", "bytes=20-"}});
  ASSERT_EQ(tail->status, 206);
  // A range on the packed form returns the same bytes as the whole packed answer from offset 20,
  // so packing the same file must give the same bytes each time.
  EXPECT_EQ(tail->body, packed->body.substr(20));  // the same bytes again: resumable
  // A PLY file is never packed, even when the packed form is asked for.
  auto ply = c.Get(developed_->url("ply_file"), {{"Accept", kContainerType}});
  EXPECT_NE(ply->get_header_value("Content-Type"), kContainerType);
}

TEST_F(Http, BadUploadsAreRefusedInChineseAndTheServiceKeepsRunning) {
  const std::string jpeg = photo_jpeg();
  std::string bomb = "\x89PNG\r\n\x1a\n";
  {
    // A PNG signature followed by a lone IHDR chunk with a length field of 13, its 13 data bytes
    // and a big-endian CRC over the type and data (4 + 13 = 17 bytes), with no image data after
    // it.
    std::string ihdr = "\0\0\0\x0dIHDR";
    ihdr += std::string("\0\0\x75\x30\0\0\x75\x30\x08\x02\0\0\0", 13);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr.data() + 4), 17);
    for (int i = 3; i >= 0; --i) ihdr += char((crc >> (8 * i)) & 0xFF);
    bomb += ihdr;
  }
  struct Case {
    const char* what;
    std::string body;
    std::string content_type;
    int status;
  };
  const std::string form = std::string("multipart/form-data; boundary=") + kBoundary;
  const auto with_image = [&](const std::string& bytes) {
    return testing::multipart_body({{"image", bytes, "photo.jpg"}}, kBoundary);
  };
  // The size limit is 20 MiB, so one byte over it is already answered with 413.
  const Case cases[] = {
      {"not an image", with_image("just some text"), form, 400},
      {"truncated jpeg", with_image(jpeg.substr(0, jpeg.size() * 2 / 3)), form, 400},
      {"empty upload", with_image(""), form, 400},
      {"over 20 MiB", with_image(std::string(20 * 1024 * 1024 + 1, 'x')), form, 413},
      {"far over 20 MiB", with_image(std::string(23 * 1024 * 1024, 'x')), form, 413},
      {"decompression bomb", with_image(bomb), form, 400},
      {"no image field", testing::multipart_body({{"render_video", "true"}}, kBoundary), form, 400},
      {"malformed multipart", "--" + std::string(kBoundary) + "\r\ngarbage", form, 400},
      {"not multipart", "image=abc", "application/x-www-form-urlencoded", 400},
  };
  auto c = cli();
  // Job folders are counted before and after the requests, so no refused upload may leave a job
  // folder behind.
  const auto jobs_before = std::distance(fs::directory_iterator(service_->data_dir() / "jobs"),
                                         fs::directory_iterator());
  for (const auto& k : cases) {
    auto res = c.Post("/generate", k.body, k.content_type);
    ASSERT_TRUE(res) << k.what;
    EXPECT_EQ(res->status, k.status) << k.what;
    EXPECT_TRUE(has_chinese_detail(res)) << k.what << ": " << res->body;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(service_->data_dir() / "jobs"),
                          fs::directory_iterator()),
            jobs_before);
  EXPECT_TRUE(service_->running());
  EXPECT_EQ(c.Get("/healthz")->status, 200);
}

TEST_F(Http, EveryJobPathChecksTheToken) {
  const Developed& d = *developed_;
  const std::string job = d.job_id(), viewer = d.done["viewer_file"];
  const std::string call = d.answer["call_id"];
  const std::string signed_url = d.url("viewer_file");
  const std::string expired = "/file/" + job + "/" + viewer + "?expires=1&sig=" +
                              signed_url.substr(signed_url.find("sig=") + 4);
  const std::string other_file = "/file/" + job + "/original.jpg" +
                                 signed_url.substr(signed_url.find('?'));
  struct Case {
    std::string method, path, token;
  };
  // A missing token, a wrong token and the right token with one extra character are all refused on
  // each path that belongs to a job.
  const Case cases[] = {
      {"GET", "/status/" + call, ""},
      {"GET", "/status/" + call, "wrong"},
      {"GET", "/status/" + call, d.token() + "x"},
      {"GET", "/files/" + job, ""},
      {"GET", "/files/" + job + "?preview=mobile", "wrong"},
      {"GET", "/file/" + job + "/" + viewer, ""},
      {"GET", "/file/" + job + "/" + viewer, "wrong"},
      {"GET", expired, ""},
      {"GET", other_file, ""},
      {"POST", "/rerender", ""},
      {"POST", "/rerender", "wrong"},
  };
  auto c = cli();
  for (const auto& k : cases) {
    httplib::Headers headers;
    if (!k.token.empty()) headers.emplace("X-Nelva-Token", k.token);
    auto res = k.method == "GET"
                   ? c.Get(k.path, headers)
                   : c.Post(k.path, headers, json{{"job_id", job}, {"source", "original.jpg"}}.dump(),
                            "application/json");
    ASSERT_TRUE(res) << k.path;
    EXPECT_EQ(res->status, 403) << k.method << " " << k.path << " token=" << k.token;
    EXPECT_TRUE(has_chinese_detail(res)) << k.path;
  }
  // The same file path is served once the right token is in the header.
  auto ok = c.Get("/file/" + job + "/" + viewer, {{"X-Nelva-Token", d.token()}});
  EXPECT_EQ(ok->status, 200);
}

// No malformed body reaches a handler's logic: every JSON path answers it
// with a 400 and a Chinese detail, never a 5xx; /rerender asks for the token
// before it reads the body.
TEST_F(Http, MalformedJsonBodiesAreRefusedOnEveryJsonPath) {
  const Developed& d = *developed_;
  const httplib::Headers with_token = {{"X-Nelva-Token", d.token()}};
  const std::string job = "\"" + d.job_id() + "\"";
  // Besides empty text and bare values, these include invalid UTF-8, 4000 unclosed brackets, deep
  // nesting that is balanced, and deep nesting inside a field.
  const std::vector<std::string> not_objects = {
      "", "not json", "{", "[]", "5", "null", "true", "\"text\"", "{\"job_id\": \"\xff\"}",
      std::string(4000, '['), std::string(1000, '[') + std::string(1000, ']'),
      "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}"};
  // A job_id of the wrong type, or a valid job_id with a source that is not a string.
  const std::vector<std::string> bad_fields = {
      "{}",
      "{\"job_id\": 5}",
      "{\"job_id\": null}",
      "{\"job_id\": true}",
      "{\"job_id\": []}",
      "{\"job_id\": {}}",
      "{\"job_id\": " + job + ", \"source\": 5}",
      "{\"job_id\": " + job + ", \"source\": null}",
      "{\"job_id\": " + job + ", \"source\": [\"original.jpg\"]}",
      "{\"job_id\": " + job + ", \"source\": {}}",
  };
  struct Case {
    std::string path, body;
    bool token;
    int status;
  };
  std::vector<Case> cases;
  // /edit and the other model paths answer "{}" with 501 in another test, so the 400 here shows
  // that these bodies are refused before the feature check.
  for (const char* path : {"/warm", "/rerender", "/edit", "/assist", "/report", "/world/generate"}) {
    for (const auto& body : not_objects) cases.push_back({path, body, true, 400});
  }
  for (const auto& body : bad_fields) {
    cases.push_back({"/rerender", body, true, 400});
    // The same bodies without a token get 403, not 400.
    cases.push_back({"/rerender", body, false, 403});
  }
  auto c = cli();
  for (const auto& k : cases) {
    auto res = c.Post(k.path, k.token ? with_token : httplib::Headers{}, k.body, "application/json");
    const std::string what = k.path + " " + k.body.substr(0, 60) + (k.token ? " (token)" : "");
    ASSERT_TRUE(res) << what;
    EXPECT_EQ(res->status, k.status) << what << ": " << res->body;
    EXPECT_TRUE(has_chinese_detail(res)) << what << ": " << res->body;
  }
  EXPECT_TRUE(service_->running());
}

// A malformed Range is ignored where nothing takes ranges; a file answers it,
// once access is granted, with 416 and the file's length.
TEST_F(Http, MalformedRangesAreIgnoredExceptOnFilesAfterTheAccessCheck) {
  const Developed& d = *developed_;
  auto c = cli();
  const std::string viewer = "/file/" + d.job_id() + "/" + d.done["viewer_file"].get<std::string>();
  const std::string status = "/status/" + d.answer["call_id"].get<std::string>();
  // The expected 416 Content-Range names the length of the viewer file, taken from a plain GET of
  // its signed link.
  const std::string whole = "bytes */" + std::to_string(c.Get(d.url("viewer_file"))->body.size());
  struct Case {
    std::string path;
    bool token;
    std::string range;
    int status;
    std::string content_range;
  };
  // Paths that take no ranges ignore any Range header. On a file, the access check comes first
  // (403), then a bad byte range gets 416. Another unit, or a list of valid ranges, is ignored and
  // the whole file comes back with 200.
  const Case cases[] = {
      {"/healthz", false, "bytes=abc", 200, ""},
      {"/healthz", false, "bytes=9-2", 200, ""},
      {status, true, "bytes=x-y", 200, ""},
      {"/files/" + d.job_id(), true, "pages=1", 200, ""},
      {viewer, false, "bytes=abc", 403, ""},
      {viewer, false, "bytes=9-2", 403, ""},
      {viewer, true, "bytes=abc", 416, whole},
      {viewer, true, "bytes=9-2", 416, whole},
      {viewer, true, "0-10", 416, whole},
      {viewer, true, "bytes=", 416, whole},
      {viewer, true, "bytes=-", 416, whole},
      {viewer, true, "bytes=0-1,x", 416, whole},
      {viewer, true, "items=0-5", 200, ""},
      {viewer, true, "bytes=0-1,4-5", 200, ""},
  };
  for (const auto& k : cases) {
    httplib::Headers headers = {{"Range", k.range}};
    if (k.token) headers.emplace("X-Nelva-Token", d.token());
    auto res = c.Get(k.path, headers);
    ASSERT_TRUE(res) << k.path << " " << k.range;
    EXPECT_EQ(res->status, k.status) << k.path << " " << k.range << ": " << res->body;
    EXPECT_EQ(res->get_header_value("Content-Range"), k.content_range) << k.path << " " << k.range;
    if (k.status >= 400) {
      EXPECT_TRUE(has_chinese_detail(res)) << k.path << " " << k.range;
    }
  }
  // A bad Range on an upload does not stop the upload from being accepted.
  auto uploaded = c.Post("/generate", {{"Range", "bytes=abc"}},
                         testing::multipart_body({{"image", photo_jpeg(), "photo.jpg"}}, kBoundary),
                         std::string("multipart/form-data; boundary=") + kBoundary);
  ASSERT_TRUE(uploaded);
  EXPECT_EQ(uploaded->status, 200) << uploaded->body;

  // Every path names Accept-Ranges, and HEAD names the same value as GET.
  for (const std::string& path : {std::string("/healthz"), viewer, status}) {
    const httplib::Headers token = {{"X-Nelva-Token", d.token()}};
    auto get = c.Get(path, token);
    auto head = c.Head(path, token);
    ASSERT_TRUE(get && head) << path;
    EXPECT_FALSE(get->get_header_value("Accept-Ranges").empty()) << path;
    EXPECT_EQ(head->get_header_value("Accept-Ranges"), get->get_header_value("Accept-Ranges"))
        << path;
  }
}

TEST_F(Http, PathTricksReachNothingOutsideTheJobFiles) {
  const std::string job = developed_->job_id();
  const std::string token = developed_->token();
  // Encoded and plain dot segments, a NUL before an extension, the job record and files outside
  // the jobs folder. All must be answered with 4xx, and the job record's token hash must not
  // appear in any body.
  const std::string paths[] = {
      "/file/" + job + "/job.json",
      "/file/" + job + "/..%2Fsigning.key",
      "/file/" + job + "/%2E%2E%2F%2E%2E%2Fsigning.key",
      "/file/..%2F..%2F" + job + "/original.jpg",
      "/file/" + job + "/../../signing.key",
      "/files/..%2F" + job,
      "/status/..%2F..%2Fsigning.key",
      "/file/" + job + "/original.jpg%00.png",
      "/signing.key",
      "/jobs/" + job + "/job.json",
  };
  auto c = cli();
  for (const auto& path : paths) {
    auto res = c.Get(path, {{"X-Nelva-Token", token}});
    ASSERT_TRUE(res) << path;
    EXPECT_GE(res->status, 400) << path;
    EXPECT_LT(res->status, 500) << path;
    EXPECT_EQ(res->body.find("token_sha256"), std::string::npos) << path;
  }
}

TEST_F(Http, CrossOriginPagesMayCallAndReadHeaders) {
  auto c = cli();
  // A preflight from the app's own custom-scheme origin for a GET that carries the token, Range
  // and Accept headers.
  auto pre = c.Options("/file/" + developed_->job_id() + "/original.jpg",
                       {{"Origin", "lumora://app"},
                        {"Access-Control-Request-Method", "GET"},
                        {"Access-Control-Request-Headers", "x-nelva-token,range,accept"}});
  ASSERT_TRUE(pre);
  EXPECT_LT(pre->status, 300);
  EXPECT_TRUE(grants(pre, "lumora://app"));
  const std::string allowed = pre->get_header_value("Access-Control-Allow-Headers");
  for (const char* h : {"X-Nelva-Token", "Content-Type", "Range", "Accept"}) {
    EXPECT_NE(allowed.find(h), std::string::npos) << h;
  }
  auto res = c.Get(developed_->url("viewer_file"), {{"Origin", "http://localhost:5173"}});
  EXPECT_TRUE(grants(res, "http://localhost:5173"));
  const std::string exposed = res->get_header_value("Access-Control-Expose-Headers");
  // A page must be able to read these headers from the answer, including those that range requests
  // and the packed form rely on.
  for (const char* h : {"ETag", "Content-Range", "Content-Length", "Content-Encoding", "Content-Type"}) {
    EXPECT_NE(exposed.find(h), std::string::npos) << h;
  }
  // An unknown call id gets an error answer, but that answer still grants the page's origin.
  EXPECT_TRUE(grants(c.Get("/status/nothing", {{"Origin", "http://localhost:5173"}}), "http://localhost:5173"));
  // A preflight carries no token, also before the calls that need one.
  for (const char* path : {"/edit", "/rerender", "/world/generate", "/assist"}) {
    auto call = c.Options(path, {{"Origin", "http://localhost:5173"},
                                 {"Access-Control-Request-Method", "POST"},
                                 {"Access-Control-Request-Headers", "content-type,x-nelva-token"}});
    ASSERT_TRUE(call) << path;
    EXPECT_LT(call->status, 300) << path;
    EXPECT_TRUE(grants(call, "http://localhost:5173")) << path;
  }
}

TEST_F(Http, FeaturesWithoutAnOutsideModelAreRefused) {
  auto c = cli();
  const std::string posts[] = {"/edit", "/assist", "/report", "/world/generate"};
  for (const auto& path : posts) {
    // A valid empty object reaches the feature check and gets 501, because no outside model is
    // configured.
    auto res = c.Post(path, "{}", "application/json");
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 501) << path;
    EXPECT_TRUE(has_chinese_detail(res)) << path;
  }
  auto world = c.Get("/world/operations/abc?job_id=" + developed_->job_id());
  EXPECT_EQ(world->status, 501);
}

TEST_F(Http, RerenderAndLightPreview) {
  auto c = cli();
  const Developed& d = *developed_;
  const httplib::Headers auth = {{"X-Nelva-Token", d.token()}};
  auto res = c.Post("/rerender", auth,
                    json{{"job_id", d.job_id()}, {"source", "original.jpg"}}.dump(),
                    "application/json");
  ASSERT_TRUE(res && res->status == 200);
  const std::string call = parse(res)["call_id"];
  // A rerender is a new call with a new viewer scene in the same job.
  EXPECT_NE(call, d.answer["call_id"]);
  const json done = wait_for_task(c, call, d.token());
  ASSERT_EQ(done["status"], "done");
  EXPECT_NE(done["viewer_file"], d.done["viewer_file"]);  // a new scene of the same job
  EXPECT_EQ(done["job_id"], d.job_id());

  const std::string source = d.done["viewer_file"];
  // Asking for a mobile preview of the viewer scene names the mobile file that development already
  // made.
  auto preview = c.Get("/files/" + d.job_id() + "?preview=mobile&source=" + source, auth);
  ASSERT_TRUE(preview && preview->status == 200);
  const json p = parse(preview);
  EXPECT_EQ(p["mobile_viewer_file"], d.done["mobile_viewer_file"]);
  EXPECT_EQ(p["mobile_preview"]["source_file"], source);
  EXPECT_TRUE(p["file_urls"].contains(p["mobile_viewer_file"].get<std::string>()));
  // A preview that went missing is made again from its source scene.
  fs::remove(service_->data_dir() / "jobs" / d.job_id() / p["mobile_viewer_file"].get<std::string>());
  auto again = c.Get("/files/" + d.job_id() + "?preview=mobile&source=" + source, auth);
  ASSERT_TRUE(again && again->status == 200);
  auto remade = c.Get(parse(again)["file_urls"][p["mobile_viewer_file"].get<std::string>()].get<std::string>());
  ASSERT_EQ(remade->status, 200);
  EXPECT_GT(remade->body.size(), 0u);
  EXPECT_EQ(remade->body.size() % 32, 0u);
  // A source that climbs out of the job folder is answered with 404.
  auto bad = c.Post("/rerender", auth, json{{"job_id", d.job_id()}, {"source", "../signing.key"}}.dump(),
                    "application/json");
  EXPECT_EQ(bad->status, 404);
}

TEST_F(Http, AFailedDevelopmentEndsInErrorWithAChineseMessage) {
  auto c = cli();
  // Uses a job of its own, because this test damages the stored photo and the shared job must stay
  // intact.
  const Developed d = develop_photo(c);
  // The stored photo is damaged on disk; developing it again must fail cleanly.
  std::ofstream(service_->data_dir() / "jobs" / d.job_id() / "original.jpg", std::ios::trunc)
      << "no longer a photo";
  auto res = c.Post("/rerender", {{"X-Nelva-Token", d.token()}},
                    json{{"job_id", d.job_id()}, {"source", "original.jpg"}}.dump(),
                    "application/json");
  ASSERT_TRUE(res && res->status == 200);
  const json failed = wait_for_task(c, parse(res)["call_id"], d.token());
  EXPECT_EQ(failed["status"], "error");
  // The error message must contain at least one non-ASCII byte.
  const std::string message = failed.value("message", "");
  EXPECT_TRUE(std::any_of(message.begin(), message.end(), [](char ch) { return ch & 0x80; }))
      << message;
  EXPECT_EQ(c.Get("/healthz")->status, 200);
}

TEST(HttpRestart, FinishedJobsSurviveARestart) {
  const fs::path data = testing::fresh_temp_dir("lumora-ref-restart-");
  Developed d;
  std::string plain, etag;
  {
    // Both processes share the data folder; the status, the bytes and the ETag of the viewer file
    // must be the same after the restart.
    ServiceProcess first({"--density", "test"}, data);
    auto c = first.client();
    d = develop_photo(c);
    auto res = c.Get(d.url("viewer_file"));
    plain = res->body;
    etag = res->get_header_value("ETag");
  }
  {
    ServiceProcess second({"--density", "test"}, data);
    auto c = second.client();
    auto status = c.Get("/status/" + d.answer["call_id"].get<std::string>(),
                        {{"X-Nelva-Token", d.token()}});
    ASSERT_TRUE(status && status->status == 200);
    EXPECT_EQ(parse(status)["status"], "done");
    // A link signed by the first process is still accepted by the second.
    auto res = c.Get(d.url("viewer_file"));  // links signed before the restart
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->body, plain);
    EXPECT_EQ(res->get_header_value("ETag"), etag);
  }
  fs::remove_all(data);
}

TEST(HttpRestart, ATaskCutOffByAStopIsDevelopedAfterTheRestart) {
  const fs::path data = testing::fresh_temp_dir("lumora-ref-requeue-");
  Developed d;
  {
    ServiceProcess first({"--density", "test"}, data);
    auto c = first.client();
    d = develop_photo(c);
  }
  // As if the service had stopped in the middle of the task.
  const fs::path record = data / "jobs" / d.job_id() / "job.json";
  json job = json::parse(std::ifstream(record));
  // Marking the finished task as running again makes the restarted service develop it anew until
  // it is done.
  job["tasks"][0]["status"] = "running";
  std::ofstream(record, std::ios::trunc) << job.dump();
  {
    ServiceProcess second({"--density", "test"}, data);
    auto c = second.client();
    const json done = wait_for_task(c, d.answer["call_id"], d.token());
    EXPECT_EQ(done["status"], "done");
    EXPECT_EQ(c.Get(done["file_urls"][done["viewer_file"].get<std::string>()].get<std::string>())->status, 200);
  }
  fs::remove_all(data);
}

TEST(HttpEngine, EngineModeReportsItsPhase) {
  ServiceProcess engine({"--engine", "--density", "test"});
  auto c = engine.client();
  json h;
  // Polls up to 100 times, 50 ms apart, while the engine's model reaches the ready phase.
  for (int i = 0; i < 100; ++i) {
    h = parse(c.Get("/healthz"));
    if (h["phase"] == "ready") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(h["engine"], "lumora-local-engine");
  EXPECT_EQ(h["phase"], "ready");
  EXPECT_EQ(h["ok"], true);
}

TEST(HttpWeb, ServesTheBuiltUiWithFallbackToIndex) {
  const fs::path web = testing::fresh_temp_dir("lumora-ref-web-");
  fs::create_directories(web / "assets");
  std::ofstream(web / "index.html") << "<!doctype html><title>Lumora</title>";
  std::ofstream(web / "assets" / "app.js") << "console.log(1)";
  {
    ServiceProcess service({"--density", "test", "--web", web.string()});
    auto c = service.client();
    struct Case {
      std::string path;
      int status;
      std::string type_prefix;
      std::string body_part;
    };
    // Unknown page paths fall back to index.html. A path that climbs out of the web folder, a dot
    // file and an API path with nothing after it each get a JSON 404 with a detail instead.
    const Case cases[] = {
        {"/", 200, "text/html", "Lumora"},
        {"/studio/deep/link", 200, "text/html", "Lumora"},
        {"/assets/app.js", 200, "text/javascript", "console"},
        {"/assets/../../etc/passwd", 404, "application/json", "detail"},
        {"/.hidden", 404, "application/json", "detail"},
        {"/status/", 404, "application/json", "detail"},
    };
    for (const auto& k : cases) {
      auto res = c.Get(k.path);
      ASSERT_TRUE(res) << k.path;
      EXPECT_EQ(res->status, k.status) << k.path;
      EXPECT_TRUE(res->get_header_value("Content-Type").starts_with(k.type_prefix)) << k.path;
      EXPECT_NE(res->body.find(k.body_part), std::string::npos) << k.path;
    }
  }
  fs::remove_all(web);
}

}  // namespace
}  // namespace lumora
