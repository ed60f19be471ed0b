// The reply text read out of a model's answer while it arrives: whatever
// the split of the pieces (inside escapes, surrogate pairs, the key itself),
// the text read equals the reply the whole answer holds.
#include <gtest/gtest.h>

#include "reply_text_reader.h"

namespace lumora {
namespace {

std::string read_in_pieces(const std::string& text, const std::vector<size_t>& cuts) {
  ReplyTextReader reader;
  std::string read;
  size_t from = 0;
  for (const size_t cut : cuts) {
    read += reader.add(text.substr(from, cut - from));
    from = cut;
  }
  return read + reader.add(text.substr(from));
}

TEST(ReplyTextReader, ReadsTheReplyWhereverThePiecesAreCut) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"reply": "你好，\"ziv\"\n第二行 \u4f60 \ud83d\ude00 \\ 完", "mood": "happy"})",
       "你好，\"ziv\"\n第二行 你 😀 \\ 完"},
      {"```json\n{\"mood\": \"think\", \"reply\":\"好的\"}\n```", "好的"},
      {R"({"mood": "reply", "note": {"reply": 3}, "reply" : "真的"})", "真的"},
      {R"({"reply": "a lone \ud83d half"})", "a lone \xEF\xBF\xBD half"},
      {"直接说的话，没有对象", "直接说的话，没有对象"},
      {"好的：{\"reply\": \"对象里的\"}", "好的："},
      {R"({"mood": "happy"})", ""},
  };
  for (const auto& [answer, reply] : cases) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(read_in_pieces(answer, {}), reply);
    for (size_t cut = 1; cut < answer.size(); ++cut) {
      ASSERT_EQ(read_in_pieces(answer, {cut}), reply) << "cut at " << cut;
    }
    std::vector<size_t> every_byte;
    for (size_t cut = 1; cut < answer.size(); ++cut) every_byte.push_back(cut);
    EXPECT_EQ(read_in_pieces(answer, every_byte), reply);
  }
}

}  // namespace
}  // namespace lumora
