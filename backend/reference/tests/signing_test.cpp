/*
 * Tests URL signing and identifier checks: HMAC-SHA256 against a known vector, and UrlSigner
 * signatures over job, file name and expiry. It also covers constant-time comparison, the
 * persisted signing secret, and which strings pass as job ids, call ids and job file names.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "job_store.h"
#include "signing.h"

namespace lumora {
namespace {
namespace fs = std::filesystem;

TEST(Signing, HmacMatchesTheStandardVector) {
  // RFC 4231, test case 2.
  EXPECT_EQ(hmac_sha256_hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Signing, SignedLinksVerifyOnlyUnchangedAndUnexpired) {
  const UrlSigner signer("secret-key-for-tests-0123456789abcdef");
  const std::string job = std::string(32, 'a');
  // One signature for the job, scene.splat and expiry 1000 is reused in every case, so each case
  // changes just one input.
  const std::string sig = signer.signature(job, "scene.splat", 1000);
  struct Case {
    const char* what;
    std::string job, name, expires, sig;
    int64_t now;
    bool valid;
  };
  // Expiry is inclusive: now equal to 1000 still passes and 1001 fails. Changing the file, the job
  // or the expiry text breaks the signature. A non-numeric or empty expiry, or a wrong or empty
  // signature, also fails.
  const Case cases[] = {
      {"valid", job, "scene.splat", "1000", sig, 999, true},
      {"valid until the second", job, "scene.splat", "1000", sig, 1000, true},
      {"expired", job, "scene.splat", "1000", sig, 1001, false},
      {"other file", job, "other.splat", "1000", sig, 999, false},
      {"other job", std::string(32, 'b'), "scene.splat", "1000", sig, 999, false},
      {"longer expiry", job, "scene.splat", "2000", sig, 999, false},
      {"expiry not a number", job, "scene.splat", "1000x", sig, 999, false},
      {"missing expiry", job, "scene.splat", "", sig, 999, false},
      {"wrong signature", job, "scene.splat", "1000", std::string(64, '0'), 999, false},
      {"missing signature", job, "scene.splat", "1000", "", 999, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(signer.verify(c.job, c.name, c.expires, c.sig, c.now), c.valid) << c.what;
  }
  const UrlSigner other("another-key-for-tests-0123456789abcd");
  // A signer with a different key rejects the same signature.
  EXPECT_FALSE(other.verify(job, "scene.splat", "1000", sig, 999));
  // signed_path puts the expiry and the signature into the query of a /file/<job>/<name> path.
  EXPECT_EQ(signer.signed_path(job, "a.ply", 5),
            "/file/" + job + "/a.ply?expires=5&sig=" + signer.signature(job, "a.ply", 5));
}

TEST(Signing, ConstantTimeEqual) {
  EXPECT_TRUE(constant_time_equal("abc", "abc"));
  EXPECT_FALSE(constant_time_equal("abc", "abd"));
  // Strings of different length compare unequal.
  EXPECT_FALSE(constant_time_equal("abc", "ab"));
  EXPECT_FALSE(constant_time_equal("", "a"));
}

TEST(Signing, SecretIsKeptOwnerOnlyAndStable) {
  const fs::path dir = fs::temp_directory_path() / ("lumora-secret-" + random_hex(6));
  fs::create_directories(dir);
  ::unsetenv("LUMORA_SIGNING_SECRET");
  const std::string first = load_signing_secret(dir);
  EXPECT_GE(first.size(), 32u);
  EXPECT_EQ(load_signing_secret(dir), first);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "signing.key").c_str(), &info), 0);
  // The key file must be readable and writable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  ::setenv("LUMORA_SIGNING_SECRET", "from-the-environment", 1);
  EXPECT_EQ(load_signing_secret(dir), "from-the-environment");
  ::unsetenv("LUMORA_SIGNING_SECRET");
  fs::remove_all(dir);
}

TEST(Identifiers, OnlyWellFormedIdsAndNamesPass) {
  const std::string hex(32, 'f');
  struct Case {
    std::string text;
    bool job, call, file;
  };
  // Job ids are 32 lowercase hex digits, and call ids add a dash and 8 hex digits. Job file names
  // accept original.jpg and the scene_<id> forms. job.json, signing.key, upper case, the empty
  // string and anything with .. path parts all fail.
  const Case cases[] = {
      {hex, true, false, false},
      {std::string(32, 'F'), false, false, false},
      {hex + "-0123abcd", false, true, false},
      {hex + "-0123abc", false, false, false},
      {"original.jpg", false, false, true},
      {"scene_" + hex + ".ply", false, false, true},
      {"scene_" + hex + ".splat", false, false, true},
      {"scene_" + hex + "_mobile.splat", false, false, true},
      {"job.json", false, false, false},
      {"signing.key", false, false, false},
      {"../" + hex + "/original.jpg", false, false, false},
      {"..", false, false, false},
      {"scene_" + hex + ".splat/..", false, false, false},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_job_id(c.text), c.job) << c.text;
    EXPECT_EQ(is_call_id(c.text), c.call) << c.text;
    EXPECT_EQ(is_job_file_name(c.text), c.file) << c.text;
  }
}

}  // namespace
}  // namespace lumora
