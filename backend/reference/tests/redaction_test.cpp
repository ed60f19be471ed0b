// The service redacts with the page's table: the page's own test vectors
// give the same results here.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "redaction.h"

namespace lumora {
namespace {

TEST(Redaction, TheServiceHidesWhatThePageHides) {
  std::ifstream cases(LUMORA_REDACTION_CASES);
  const auto vectors = nlohmann::json::parse(cases);
  ASSERT_GE(vectors.size(), 10u);
  for (const auto& vector : vectors) {
    EXPECT_EQ(redact(vector[0].get<std::string>()), vector[1].get<std::string>());
  }
}

}  // namespace
}  // namespace lumora
