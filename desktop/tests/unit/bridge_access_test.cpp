/*
 * Tests the gate in front of the page-to-host bridge. bridge_caller_allowed judges a BridgeCaller
 * (main-view flag, view URI, origin, referer, secret) against the configured secret.
 * bridge_command_name pulls a percent-decoded command out of the request path, staged_body_size
 * parses a body length within a cap, and make_bridge_secret produces fresh secrets.
 */
#include "bridge_access.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

// Sixteen characters, so cases can change the last one or cut it short and prove that the whole
// string must match.
constexpr const char* kSecret = "0123456789abcdef";

// Baseline caller that passes: the main view on the app origin, with a matching referer and the
// secret; each case changes one field of it.
BridgeCaller app_page() {
  BridgeCaller caller;
  caller.from_main_view = true;
  caller.view_uri = "lumora://app/studio";
  caller.referer = "lumora://app/studio";
  caller.secret = kSecret;
  return caller;
}

TEST(BridgeAccess, AdmitsOnlyTheAppMainFrameWithTheSecret) {
  struct Case {
    const char* what;
    void (*change)(BridgeCaller&);
    bool allowed;
  };
  // Only the bare app origin is accepted: a null origin, another host, an added port, a longer or
  // look-alike host, or a foreign or data referer all fail. A missing referer is allowed.
  const Case cases[] = {
      {"app page", [](BridgeCaller&) {}, true},
      {"same-origin without referer", [](BridgeCaller& c) { c.referer.reset(); }, true},
      {"explicit app origin", [](BridgeCaller& c) { c.origin = "lumora://app"; }, true},
      {"no secret", [](BridgeCaller& c) { c.secret.reset(); }, false},
      {"wrong secret", [](BridgeCaller& c) { c.secret = "0123456789abcdeX"; }, false},
      {"secret prefix", [](BridgeCaller& c) { c.secret = "0123456789"; }, false},
      {"other web view", [](BridgeCaller& c) { c.from_main_view = false; }, false},
      {"view left the app", [](BridgeCaller& c) { c.view_uri = "https://lumora.example/"; }, false},
      {"view on look-alike", [](BridgeCaller& c) { c.view_uri = "lumora://app.evil/"; }, false},
      {"view on longer host", [](BridgeCaller& c) { c.view_uri = "lumora://apps/"; }, false},
      {"data frame", [](BridgeCaller& c) { c.origin = "null"; }, false},
      {"foreign origin", [](BridgeCaller& c) { c.origin = "https://evil.example"; }, false},
      {"origin with port", [](BridgeCaller& c) { c.origin = "lumora://app:1"; }, false},
      {"foreign iframe referer", [](BridgeCaller& c) { c.referer = "https://evil.example/frame"; }, false},
      {"data iframe referer", [](BridgeCaller& c) { c.referer = "data:text/html,x"; }, false},
  };
  for (const auto& c : cases) {
    BridgeCaller caller = app_page();
    c.change(caller);
    EXPECT_EQ(bridge_caller_allowed(caller, kSecret), c.allowed) << c.what;
  }
  // An empty configured secret rejects even a caller that carries the test secret.
  EXPECT_FALSE(bridge_caller_allowed(app_page(), "")) << "no secret configured";
}

TEST(BridgeAccess, ReadsCommandNamesFromThePath) {
  // The name must follow the prefix at the very start of the path and must not be empty; it is
  // percent-decoded, so escaped colon and bar come back as written.
  EXPECT_EQ(bridge_command_name("/__lumora_ipc__/set_fullscreen"), "set_fullscreen");
  EXPECT_EQ(bridge_command_name("/__lumora_ipc__/plugin%3Awindow%7Cminimize"), "plugin:window|minimize");
  EXPECT_EQ(bridge_command_name("/__lumora_ipc__/"), std::nullopt);
  EXPECT_EQ(bridge_command_name("/index.html"), std::nullopt);
  EXPECT_EQ(bridge_command_name("/x/__lumora_ipc__/set_fullscreen"), std::nullopt);
}

TEST(BridgeAccess, ReadsStagedBodyLengthsUpToTheLimit) {
  // 16777216 (16 MiB) is the largest accepted value. Only plain decimal digits parse; a sign,
  // spaces, a hex prefix or an empty header give nullopt, as does any value over the cap.
  const std::pair<const char*, std::optional<std::size_t>> cases[] = {
      {"0", 0},           {"8388608", 8388608}, {"16777216", 16777216}, {"16777217", std::nullopt},
      {"99999999", std::nullopt}, {"123456789", std::nullopt}, {"", std::nullopt}, {"-1", std::nullopt},
      {"+5", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const auto& [header, size] : cases) EXPECT_EQ(staged_body_size(header), size) << header;
}

TEST(BridgeAccess, SecretsAreLongAndFresh) {
  // Each secret is 64 characters long, and two calls return different values.
  const std::string a = make_bridge_secret();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, make_bridge_secret());
}

}  // namespace
}  // namespace lumora
