/*
 * Tests AssetStore over a Brotli-packed Site: resolving request paths to stored entries,
 * decompressing them with a size check, and the free helpers media_type_for and percent_decode. In
 * the cases, an exact file wins, then a .html sibling, then a directory index. Extensionless page
 * paths fall back to index.html, while missing files with an extension resolve to nothing.
 */
#include "assets.h"

#include <gtest/gtest.h>

#include "brotli_site.h"

#include <string>
#include <vector>

namespace lumora {
namespace {

using testing::Site;

// A file named docs sits beside docs/index.html to test which one wins. The splat is built with an
// explicit length of 4, so its leading zero byte is kept. The script is 5000 filler bytes plus 14
// more.
Site sample_site() {
  return Site(Site::Files{{"index.html", "<!doctype html><title>Lumora</title>"},
               {"404.html", "<!doctype html><p>missing</p>"},
               {"about.html", "about page"},
               {"docs/index.html", "docs index"},
               {"docs", "a file named docs"},
               {"assets/app-1a2b.js", std::string(5000, 'x') + "console.log(1)"},
               {"scene/demo.splat", std::string("\0\1\2\3", 4)}});
}

TEST(AssetStore, FollowsTheFallbackChain) {
  Site site = sample_site();
  const AssetStore store(site.table());
  // Covers an empty path, a trailing slash, and a traversal attempt, which resolves to the page
  // fallback rather than to any outside path.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/404", "404.html"},
      {"/about", "about.html"},
      {"/about/", "about.html"},
      {"/docs", "docs"},
      {"/docs/index.html", "docs/index.html"},
      {"/assets/app-1a2b.js", "assets/app-1a2b.js"},
      {"/studio/work/42", "index.html"},
      {"/../../etc/passwd", "index.html"},
  };
  for (const auto& [request, expected] : cases) {
    const EmbeddedAsset* asset = store.resolve(request);
    ASSERT_NE(asset, nullptr) << request;
    EXPECT_EQ(asset->path, expected) << request;
  }
}

// Without a fallback here, a missing script or image would be answered with index.html instead of
// a not-found result.
TEST(AssetStore, AMissingFileIsAbsentNotThePage) {
  Site site = sample_site();
  const AssetStore store(site.table());
  for (const char* request : {"/assets/missing.js", "/scene/louvre-1440-v1.webp", "/sculpture/louvre.json",
                              "/demo/demo-arc.mp4"})
    EXPECT_EQ(store.resolve(request), nullptr) << request;
}

// guide has no guide.html and no file named guide, so resolution reaches the directory index.
TEST(AssetStore, PrefersDirectoryIndexWhenOnlyItExists) {
  Site site(Site::Files{{"index.html", "root"}, {"guide/index.html", "guide"}});
  const AssetStore store(site.table());
  EXPECT_EQ(store.resolve("/guide")->path, "guide/index.html");
}

TEST(AssetStore, DecompressesContentExactly) {
  Site site = sample_site();
  const AssetStore store(site.table());
  EXPECT_EQ(store.content(*store.resolve("/about")), "about page");
  EXPECT_EQ(store.content(*store.resolve("/scene/demo.splat")), std::string("\0\1\2\3", 4));
  // 5000 filler bytes plus the 14 of console.log(1) give 5014, which proves that a multi-kilobyte
  // entry decompresses to its full length.
  EXPECT_EQ(store.content(*store.resolve("/assets/app-1a2b.js"))->size(), 5014u);
}

TEST(AssetStore, ReportsDamagedDataAndMissingIndex) {
  Site site = sample_site();
  // Index 2 is about.html; once raw_size no longer matches the decompressed length, content
  // returns nullopt rather than the bytes.
  site.entries()[2].raw_size += 1;  // "about.html" claims a different size
  const AssetStore damaged(site.table());
  EXPECT_EQ(damaged.content(*damaged.resolve("/about")), std::nullopt);

  // With no index.html there is no fallback target, so an unknown page path resolves to null.
  Site bare(Site::Files{{"style.css", "body{}"}});
  EXPECT_EQ(AssetStore(bare.table()).resolve("/anything"), nullptr);
}

// Extensions match without regard to case (app.JS). An unknown extension, or none, gives
// application/octet-stream. A dot inside a directory name, as in v1.2/README, does not count as an
// extension.
TEST(MediaTypes, FollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/app.JS", "text/javascript; charset=utf-8"},
      {"assets/site.css", "text/css; charset=utf-8"},
      {"scene/manifest.json", "application/json"},
      {"brand/logo.svg", "image/svg+xml"},
      {"demo/photo.jpeg", "image/jpeg"},
      {"demo/clip.mp4", "video/mp4"},
      {"assets/engine.wasm", "application/wasm"},
      {"fonts/a.woff2", "font/woff2"},
      {"scene/demo.splat", "application/octet-stream"},
      {"v1.2/README", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(media_type_for(path), type) << path;
}

// Multibyte UTF-8 is rebuilt byte by byte from its escapes; an escape cut short or one with
// non-hex digits fails as a whole.
TEST(PercentDecode, DecodesAndRejectsMalformedEscapes) {
  EXPECT_EQ(percent_decode("plugin%3Awindow%7Cminimize"), "plugin:window|minimize");
  EXPECT_EQ(percent_decode("%E4%BD%9C%E5%93%81"), "作品");
  EXPECT_EQ(percent_decode("%2"), std::nullopt);
  EXPECT_EQ(percent_decode("%zz"), std::nullopt);
}

}  // namespace
}  // namespace lumora
