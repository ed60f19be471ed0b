/*
 * Tests navigation_allowed(url, deployment host). The app scheme and about, blob and data URLs
 * pass. http and https pass only for the host app or for exactly the deployment host, with case,
 * port and user info ignored. Other schemes, other hosts including loopback, unparsable text and
 * the empty string are refused.
 */
#include "navigation_policy.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

struct Case {
  const char* url;
  bool allowed;
};

TEST(NavigationPolicy, JudgesSchemesAndExactHosts) {
  // The host judged is the one after any user info, so a deployment host placed before @ does not
  // count. Subdomains, suffixes, prefixes and look-alikes of either allowed host fail.
  const Case cases[] = {
      {"lumora://app/", true},
      {"lumora://app/studio?work=1", true},
      {"LUMORA://app/", true},
      {"about:blank", true},
      {"blob:lumora://app/5d1c", true},
      {"data:text/html,<p>x</p>", true},
      {"http://app/index.html", true},
      {"https://app/", true},
      {"https://lumora.example/", true},
      {"https://LUMORA.EXAMPLE:443/works", true},
      {"https://user@lumora.example/", true},
      {"https://lumora.example.evil.com/", false},
      {"https://cdn.lumora.example/", false},
      {"https://evil-lumora.example/", false},
      {"https://app.evil.com/", false},
      {"https://apps/", false},
      {"https://lumora.example@evil.com/", false},
      {"https://www.example.com/", false},
      {"http://127.0.0.1:47821/healthz", false},
      {"file:///home/user/photo.jpg", false},
      {"mailto:someone@example.com", false},
      {"javascript:alert(1)", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(navigation_allowed(c.url, "lumora.example"), c.allowed) << c.url;
  }
}

// An empty deployment host does not match an empty host in the URL, while the app host still
// passes.
TEST(NavigationPolicy, EmptyDeploymentHostAllowsNoOutsideHost) {
  EXPECT_FALSE(navigation_allowed("https:///", ""));
  EXPECT_TRUE(navigation_allowed("https://app/", ""));
}

}  // namespace
}  // namespace lumora
