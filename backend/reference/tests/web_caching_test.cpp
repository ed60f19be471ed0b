// Browser caching of the built web UI: the rules on their own, then the
// running service answering plain, versioned and conditional requests.
#include <gtest/gtest.h>

#include <fstream>

#include "service_process.h"
#include "web_cache_rule.h"
#include "web_caching.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;
using testing::ServiceProcess;

// An exact strong tag, a weak W/ form, a member of a comma list, and a padded wildcard all match.
// A different tag, an empty header and an unquoted tag do not.
TEST(WebCaching, EtagListsAndHttpDates) {
  struct Case {
    std::string if_none_match;
    bool listed;
  };
  const Case cases[] = {
      {"\"a-1\"", true},          {"W/\"a-1\"", true},   {"\"b\", \"a-1\"", true},
      {" * ", true},              {"\"a-2\"", false},    {"", false},
      {"a-1", false},
  };
  // Streams the header value so a failing case names itself.
  for (const auto& k : cases) EXPECT_EQ(etag_listed(k.if_none_match, "\"a-1\""), k.listed) << k.if_none_match;

  const auto date = parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT");
  ASSERT_TRUE(date);
  // The parsed time point counts whole seconds since the Unix epoch.
  EXPECT_EQ(date->time_since_epoch().count(), 784111777);
  EXPECT_EQ(format_http_date(*date), "Sun, 06 Nov 1994 08:49:37 GMT");
  // Only the full fixed date form parses; trailing text or another date format yields nothing.
  for (const char* bad : {"", "yesterday", "Sun, 06 Nov 1994 08:49:37 GMT trailing", "1994-11-06"})
    EXPECT_FALSE(parse_http_date(bad)) << bad;
}

TEST(WebCaching, VersionedFilesAreKeptAndEveryFileAnswersConditionalRequests) {
  // index.html holds 36 bytes, the body size expected for page routes below.
  const fs::path web = testing::fresh_temp_dir("lumora-ref-cache-");
  fs::create_directories(web / "scene");
  std::ofstream(web / "index.html") << "<!doctype html><title>Lumora</title>";
  std::ofstream(web / "scene" / "a.ksplat") << std::string(5000, 'k');
  {
    // The inner scope ends the service before the folder is removed.
    ServiceProcess service({"--density", "test", "--web", web.string()});
    auto c = service.client();
    const auto first = c.Get("/scene/a.ksplat?v=a-1");
    ASSERT_TRUE(first);
    const std::string etag = first->get_header_value("ETag");
    const std::string modified = first->get_header_value("Last-Modified");
    ASSERT_FALSE(etag.empty());
    ASSERT_TRUE(parse_http_date(modified));
    // One hour before Last-Modified, so an If-Modified-Since with this date must get the full 200.
    const std::string older = format_http_date(*parse_http_date(modified) - std::chrono::hours(1));

    // A non-empty v query marks a versioned URL and gets this year-long immutable policy. An empty
    // v, no v, or a page route gets no-cache.
    const std::string kept = "public, max-age=31536000, immutable";
    struct Case {
      std::string method, path;
      httplib::Headers headers;
      int status;
      std::string cache_control;
      size_t body_size;
    };
    // Each case lists method, path, request headers, then expected status, Cache-Control and body
    // length. HEAD and 304 responses carry no body.
    const Case cases[] = {
        {"GET", "/scene/a.ksplat?v=a-1", {}, 200, kept, 5000},
        {"HEAD", "/scene/a.ksplat?v=a-1", {}, 200, kept, 0},
        {"GET", "/scene/a.ksplat", {}, 200, "no-cache", 5000},
        {"GET", "/scene/a.ksplat?v=", {}, 200, "no-cache", 5000},
        {"GET", "/?v=2", {}, 200, "no-cache", 36},
        {"GET", "/deep/link?v=2", {}, 200, "no-cache", 36},
        {"GET", "/scene/a.ksplat?v=a-1", {{"If-None-Match", etag}}, 304, kept, 0},
        {"GET", "/scene/a.ksplat?v=a-1", {{"If-None-Match", "W/" + etag}}, 304, kept, 0},
        {"HEAD", "/scene/a.ksplat?v=a-1", {{"If-None-Match", etag}}, 304, kept, 0},
        {"GET", "/scene/a.ksplat", {{"If-None-Match", "\"other\""}}, 200, "no-cache", 5000},
        {"GET", "/scene/a.ksplat", {{"If-Modified-Since", modified}}, 304, "no-cache", 0},
        {"GET", "/scene/a.ksplat", {{"If-Modified-Since", older}}, 200, "no-cache", 5000},
        {"GET", "/scene/a.ksplat", {{"If-Modified-Since", "not a date"}}, 200, "no-cache", 5000},
        // a validator list that misses wins over a date that matches
        {"GET", "/scene/a.ksplat", {{"If-None-Match", "\"other\""}, {"If-Modified-Since", modified}}, 200, "no-cache", 5000},
        {"GET", "/", {{"If-None-Match", "*"}}, 304, "no-cache", 0},
    };
    for (const auto& k : cases) {
      const std::string what = k.method + " " + k.path;
      // HEAD goes through Head; all other cases go through Get.
      auto res = k.method == "HEAD" ? c.Head(k.path, k.headers) : c.Get(k.path, k.headers);
      ASSERT_TRUE(res) << what;
      EXPECT_EQ(res->status, k.status) << what;
      EXPECT_EQ(res->get_header_value("Cache-Control"), k.cache_control) << what;
      // Every response carries an ETag, including 304s and page routes.
      EXPECT_FALSE(res->get_header_value("ETag").empty()) << what;
      EXPECT_EQ(res->body.size(), k.body_size) << what;
    }
  }
  fs::remove_all(web);
}

// A page address is the app's own route and gets the page; a file the site
// lacks is absent, never the page with 200.
TEST(WebServing, AMissingFileIsAnsweredNotFoundAndAPageAddressWithThePage) {
  const fs::path web = testing::fresh_temp_dir("lumora-ref-absent-");
  fs::create_directories(web / "scene");
  std::ofstream(web / "index.html") << "<!doctype html><title>Lumora</title>";
  std::ofstream(web / "scene" / "a.ksplat") << "k";
  {
    ServiceProcess service({"--density", "test", "--web", web.string()});
    auto c = service.client();
    // App routes such as /studio/work/42 and /library/ get index.html with 200. File-like paths
    // the folder lacks are 404.
    const std::pair<std::string, int> cases[] = {
        {"/scene/a.ksplat", 200},
        {"/studio/work/42", 200},
        {"/library/", 200},
        {"/scene/louvre-1440-v1.webp", 404},
        {"/scene/louvre.ksplat", 404},
        {"/sculpture/louvre.json", 404},
        {"/demo/demo-arc.mp4", 404},
        {"/assets/missing.js", 404},
    };
    for (const auto& [path, status] : cases) {
      // Each path is tried with both GET and HEAD.
      for (const bool head : {false, true}) {
        const auto res = head ? c.Head(path) : c.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, status) << (head ? "HEAD " : "GET ") << path;
        // A 404 body must not be the app page.
        if (status == 404) EXPECT_EQ(res->body.find("<title>Lumora"), std::string::npos) << path;
      }
    }
  }
  fs::remove_all(web);
}

}  // namespace
}  // namespace lumora
