/*
 * Exercises answer_asset, which turns a request (method, path, query, optional If-None-Match) into
 * a status, headers and body, using an AssetStore built from a Brotli-packed test Site. One
 * table-driven test covers the cache policy chosen from the query, conditional answers, HEAD, and
 * an entry whose stored bytes are cut short. Each case checks status, Cache-Control, body size,
 * Content-Length and ETag.
 */
#include "asset_answer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "brotli_site.h"

namespace lumora {
namespace {

using testing::Site;

// Copies the header pairs into a map so tests can look one up by name; operator[] yields an empty
// string for an absent header, which is how the empty expectations below are met, and on a
// repeated name the map keeps the first pair.
std::map<std::string, std::string> headers_of(const AssetAnswer& answer) {
  return {answer.headers.begin(), answer.headers.end()};
}

TEST(AssetAnswer, CachingHeadersConditionalRequestsAndHead) {
  Site site(Site::Files{{"index.html", "<!doctype html><title>Lumora</title>"},
                        {"scene/a.ksplat", std::string(3000, 'k')},
                        {"scene/damaged.ksplat", std::string(3000, 'd')}});
  // Index 2 follows the Files order, so the damaged entry is scene/damaged.ksplat, while its table
  // entry still reports a raw size of 3000.
  site.entries()[2].size = 1;  // its stored bytes no longer decompress
  const AssetStore store(site.table());
  // The ETag is the same on repeated calls for one asset and differs between assets, so the
  // per-case ETag check below can tell the assets apart.
  const std::string etag = store.etag(*store.resolve("/scene/a.ksplat"));
  ASSERT_EQ(etag, store.etag(*store.resolve("/scene/a.ksplat")));
  ASSERT_NE(etag, store.etag(*store.resolve("/")));

  // In these cases the long-lived policy appears only with a non-empty v= value on a real file; an
  // absent or empty v, and /studio (the 36-byte index.html fallback), get no-cache.
  const std::string keep = "public, max-age=31536000, immutable";
  struct Case {
    std::string method, path, query;
    std::optional<std::string> if_none_match;
    int status;
    std::string cache_control;
    size_t body_size;
    std::string length;  // Content-Length header, empty when absent
  };
  // A 304 carries no body and no Content-Length; a match comes from the exact tag, a weak W/ form
  // inside a list, or "*". The 404 for undecodable bytes has a 9-byte body.
  const Case cases[] = {
      {"GET", "/scene/a.ksplat", "v=a-1", std::nullopt, 200, keep, 3000, "3000"},
      {"GET", "/scene/a.ksplat", "x=1&v=a-1", std::nullopt, 200, keep, 3000, "3000"},
      {"GET", "/scene/a.ksplat", "", std::nullopt, 200, "no-cache", 3000, "3000"},
      {"GET", "/scene/a.ksplat", "v=", std::nullopt, 200, "no-cache", 3000, "3000"},
      {"GET", "/studio", "v=2", std::nullopt, 200, "no-cache", 36, "36"},
      {"GET", "/scene/a.ksplat", "v=a-1", etag, 304, keep, 0, ""},
      {"GET", "/scene/a.ksplat", "", "\"other\", W/" + etag, 304, "no-cache", 0, ""},
      {"GET", "/scene/a.ksplat", "", std::string("*"), 304, "no-cache", 0, ""},
      {"GET", "/scene/a.ksplat", "", std::string("\"other\""), 200, "no-cache", 3000, "3000"},
      {"HEAD", "/scene/a.ksplat", "v=a-1", std::nullopt, 200, keep, 0, "3000"},
      // HEAD reads the file table only, so even damaged bytes answer it
      {"HEAD", "/scene/damaged.ksplat", "", std::nullopt, 200, "no-cache", 0, "3000"},
      {"GET", "/scene/damaged.ksplat", "", std::nullopt, 404, "", 9, ""},
  };
  for (const auto& k : cases) {
    const std::string what = k.method + " " + k.path + "?" + k.query;
    const AssetAnswer answer = answer_asset(store, {k.method, k.path, k.query, k.if_none_match});
    auto headers = headers_of(answer);
    EXPECT_EQ(answer.status, k.status) << what;
    EXPECT_EQ(headers["Cache-Control"], k.cache_control) << what;
    EXPECT_EQ(answer.body.size(), k.body_size) << what;
    EXPECT_EQ(headers["Content-Length"], k.length) << what;
    // The ETag is checked against whatever the path resolves to, so /studio is compared with
    // index.html; 404 answers are skipped because the damaged asset still resolves.
    if (k.status != 404) EXPECT_EQ(headers["ETag"], store.etag(*store.resolve(k.path))) << what;
  }
}

}  // namespace
}  // namespace lumora
