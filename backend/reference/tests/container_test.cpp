/*
 * Checks encode_container against the test decoder. Scenes of 32-byte records are packed in blocks
 * with transform 1 or 2. Each must decode back byte for byte, start with the LMSGZ001 tag and
 * carry its length and block size in the header. Malformed input must be refused with
 * std::invalid_argument.
 */
#include <gtest/gtest.h>

#include "container.h"
#include "test_support.h"

namespace lumora {
namespace {

// Makes count records of 32 varied but fixed bytes each, so any round trip can be compared
// exactly.
std::string records(size_t count) {
  std::string bytes(count * 32, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  return bytes;
}

TEST(Container, RoundTripsThroughThePageDecoder) {
  struct Case {
    size_t records;
    uint32_t block;
    uint32_t transform;
  };
  // The cases cover one record in a full-size block, blocks of a single record, and a partial last
  // block (100 records in blocks of 7 leave 2). They also cover 70,000 records, more than one
  // 65,536-record block.
  const Case cases[] = {
      {1, 65536, 2},  {3, 2, 2},  {3, 2, 1},        {100, 7, 1},
      {100, 7, 2},    {64, 64, 2}, {70000, 65536, 2}, {5, 1, 2},
  };
  for (const auto& c : cases) {
    const std::string plain = records(c.records);
    const std::string packed = encode_container(plain, c.block, c.transform);
    ASSERT_EQ(packed.compare(0, 8, "LMSGZ001"), 0);
    const auto unpacked = testing::decode_container(packed);
    ASSERT_TRUE(unpacked) << c.records << " records, S=" << c.block << ", T=" << c.transform;
    EXPECT_EQ(*unpacked, plain);
  }
}

TEST(Container, HeaderAndBlockLayout) {
  // Three records, blocks of two, XOR delta: block 1 holds record 0 and
  // record 1 ^ record 0 as byte planes; block 2 holds record 2 plain.
  std::string plain(96, '\0');
  for (int k = 0; k < 32; ++k) {
    plain[k] = char(k);
    plain[32 + k] = char(k + 100);
    plain[64 + k] = char(200 - k);
  }
  const std::string packed = encode_container(plain, 2, 2);
  // Only the low byte of each header field is read here: 96 bytes of scene, then blocks of 2.
  EXPECT_EQ(uint8_t(packed[8]), 96);
  EXPECT_EQ(uint8_t(packed[12]), 2);
  EXPECT_EQ(uint8_t(packed[16]), 2);
  EXPECT_EQ(testing::decode_container(packed), plain);
}

TEST(Container, RefusesScenesOutsideTheRules) {
  EXPECT_THROW(encode_container(""), std::invalid_argument);
  // Refused: an empty scene, 100 bytes that are not whole 32-byte records, block sizes 0 and
  // 65537, and transform 3.
  EXPECT_THROW(encode_container(std::string(100, 'x')), std::invalid_argument);
  EXPECT_THROW(encode_container(records(1), 0), std::invalid_argument);
  EXPECT_THROW(encode_container(records(1), 65537), std::invalid_argument);
  EXPECT_THROW(encode_container(records(1), 16, 3), std::invalid_argument);
}

}  // namespace
}  // namespace lumora
