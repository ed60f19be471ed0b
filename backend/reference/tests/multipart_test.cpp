/*
 * Checks that the multipart form parser splits a body into named fields and files, keeping binary
 * content byte for byte, and that it refuses every malformed body or content type in the table.
 */
#include <gtest/gtest.h>

#include "multipart.h"
#include "test_support.h"

namespace lumora {
namespace {

TEST(Multipart, ReadsFieldsAndFiles) {
  // The file content holds a NUL byte, CRLFs and a boundary-like "--" line, so it checks that the
  // parser splits only on the real delimiter.
  const std::string body = testing::multipart_body(
      {{"image", std::string("\0\r\n--binary\r\n", 14), "a.jpg"}, {"render_video", "true"}}, "b0");
  const auto form = parse_multipart(body, "multipart/form-data; boundary=b0");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->at("image").filename, "a.jpg");
  EXPECT_EQ(form->at("image").content, std::string_view("\0\r\n--binary\r\n", 14));
  EXPECT_EQ(form->at("render_video").content, "true");
  // The media type is matched regardless of case, other parameters are skipped, and a quoted
  // boundary is unquoted.
  EXPECT_TRUE(parse_multipart(body, "Multipart/Form-Data; charset=utf-8; boundary=\"b0\""));
}

TEST(Multipart, MalformedBodiesAreRefused) {
  const std::string good = testing::multipart_body({{"image", "abc", "a.jpg"}}, "b0");
  struct Case {
    const char* what;
    std::string body, type;
  };
  // Each body is derived from the one good body, so each case breaks just one thing.
  const Case cases[] = {
      {"no boundary", good, "multipart/form-data"},
      {"not a form", good, "application/json; boundary=b0"},
      {"other boundary", good, "multipart/form-data; boundary=zz"},
      {"cut short", good.substr(0, good.size() / 2), "multipart/form-data; boundary=b0"},
      {"no closing delimiter", good.substr(0, good.find("--b0--")), "multipart/form-data; boundary=b0"},
      {"part without name", "--b0\r\nContent-Disposition: form-data\r\n\r\nx\r\n--b0--\r\n",
       "multipart/form-data; boundary=b0"},
      {"no header end", "--b0\r\nContent-Disposition: form-data; name=\"a\"\r\nx\r\n--b0--",
       "multipart/form-data; boundary=b0"},
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_multipart(c.body, c.type)) << c.what;
}

}  // namespace
}  // namespace lumora
