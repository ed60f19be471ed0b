// The built-in guide on a table of questions: each gets the expected actions.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "builtin_guide.h"
#include "retouch_looks.h"

namespace lumora {
namespace {

using nlohmann::json;

// A create page reading with its numbered control list.
const char* const kCreatePage =
    "从一张照片开始。\n上传一张图片，云端将为它重建三维场景。\n【滚动位置】整页可见\n"
    "【可操作控件】\n"
    "[h1] 标题「从一张照片开始」\n"
    "[c1] 标签「概览」\n"
    "[c2] 标签「创作」（当前页，已选中）\n"
    "[c3] 选择文件「选择照片」\n"
    "[c4] 按钮「算力设置」\n"
    "[c5] 按钮「删除作品」\n"
    "[c6] 按钮「导出视频」（不可用，在屏幕外）\n"
    "[c7] 按钮「继续查询原任务」\n"
    "图 1：页面图片\n";

// One row of the table. The question is sent as the only user message from the named page. The
// guide's actions must equal actions in order, and reply_part must occur somewhere in the reply.
struct Case {
  const char* name;
  const char* question;
  const char* page;
  // Error texts shown on the page; in the two-error case the expected repair matches the second,
  // later entry.
  std::vector<std::string> errors;
  // When true, kCreatePage is sent as the page reading, so refs such as c3 or c7 can be pointed
  // at; when false, no reading is sent.
  bool with_controls;
  // Edit state. kReady lets a look become an edit_prompt action, while kNoWork sends the same
  // request to create instead.
  json edit;
  std::vector<std::string> actions;  // "type:detail" as summarised below
  const char* reply_part;
};

// "navigate:create", "repair:open_check", "highlight:c4", "scroll:down",
// "edit_prompt:日落暖调@0.15", "ticket".
std::string summary(const json& action) {
  // Every action carries a string type, and the detail appended depends on it; any other type
  // falls through to the ref or direction branches below.
  const std::string type = action["type"];
  if (type == "navigate") return type + ":" + action["page"].get<std::string>();
  if (type == "repair") return type + ":" + action["fix"].get<std::string>();
  if (type == "edit_prompt") {
    const double pad = action["pad"];
    // std::to_string gives six decimals, cut here to four characters: 0.15 becomes "0.150000" and
    // then "@0.15". A pad of zero adds nothing, so looks without an extension summarise as the
    // bare note.
    return type + ":" + action["note"].get<std::string>() + (pad > 0 ? "@" + std::to_string(pad).substr(0, 4) : "");
  }
  if (type == "ticket") return type;
  // Control actions such as highlight, click or a scroll to a heading name a ref; a scroll without
  // one names a direction, as in scroll:down or scroll:top.
  if (action.contains("ref")) return type + ":" + action["ref"].get<std::string>();
  return type + ":" + action["direction"].get<std::string>();
}

// Builds a request with a single user message and no earlier assistant turn, adding the page
// reading only for rows that ask for it.
AssistRequest request_for(const Case& c) {
  AssistRequest request;
  request.messages = {{"user", c.question}};
  request.context.page = c.page;
  request.context.errors = c.errors;
  if (c.with_controls) request.context.page_text = kCreatePage;
  request.context.edit = c.edit;
  return request;
}

// Edit states for retouch rows; with ready false, a look request is answered by sending the user
// to create.
const json kReady = {{"ready", true}};
const json kNoWork = {{"ready", false}};

// An empty actions list means the reply must come with no actions at all, as for greetings and
// plain questions.
const std::vector<Case> kCases = {
    // The product's own error texts, quoted by the mascot's "帮我看看" or asked about.
    {"unreachable service, on another tab", "页面提示：「无法连接后端，请检查网络后重试。」。这是怎么回事？我该怎么办？",
     "studio", {}, false, {}, {"navigate:create", "repair:open_check"}, "服务地址"},
    {"unreachable service, on its tab: no switch, the setting pointed at",
     "页面提示：「无法连接后端，请检查网络后重试。」。这是怎么回事？我该怎么办？", "create", {}, true, {},
     {"repair:open_check", "highlight:c4"}, "算力设置"},
    {"the newest page error", "刚才的报错是什么意思？", "studio",
     {"上传失败，请重试。", "场景下载连续 45 秒没有进展，请检查网络后重试。"}, false, {},
     {"repair:refresh_scene"}, "重新载入场景"},
    {"lost 3D view", "浏览器的三维画面被系统暂停了。请关闭其他占用内存的页面后重试，已保存的完整场景仍可使用。",
     "studio", {}, false, {}, {"repair:quality_down"}, "画质"},
    {"viewer start-up", "页面提示：「查看器初始化失败」。这是怎么回事？", "studio", {}, false, {},
     {"repair:open_check", "repair:reload_page"}, "WebGL"},
    {"world download", "页面提示：「下载世界文件失败（403）」。这是怎么回事？", "studio", {}, false, {},
     {"repair:world_relay"}, "中转"},
    {"world engine", "漫游引擎没能载入，请检查网络后重试。", "studio", {}, false, {},
     {"repair:clear_world_cache"}, "缓存"},
    {"expired links", "作品访问凭证已失效，请从作品库重新打开。", "studio", {}, false, {},
     {"navigate:gallery"}, "作品库"},
    {"development waiting: the button that continues", "页面提示：「等待超过 25 分钟。任务可能仍在云端运行，可继续查询原任务。」",
     "create", {}, true, {}, {"highlight:c7"}, "继续查询原任务"},
    {"photo too large", "请选择 20MB 以内的照片。", "studio", {}, false, {}, {"navigate:create"}, "20MB"},
    {"library storage", "暂时无法读取浏览器作品库，请刷新后重试。", "gallery", {}, false, {},
     {"repair:reload_page"}, "重新载入"},
    {"an error text it does not know", "页面提示：「火星信号丢失」。这是怎么回事？", "home", {}, false, {},
     {"ticket"}, "火星信号丢失"},
    // Finding tabs and controls.
    {"how to upload, from another tab", "怎么上传照片？", "home", {}, false, {}, {"navigate:create"}, "「创作」"},
    {"how to upload, on the tab", "怎么上传照片？", "create", {}, true, {}, {"highlight:c3"}, "选择照片"},
    {"take me to the library", "带我去作品库看看", "create", {}, true, {}, {"navigate:gallery"}, "作品库"},
    {"already there", "带我去创作", "create", {}, false, {}, {}, "已经在"},
    {"a control by name", "算力设置在哪里？", "create", {}, true, {}, {"highlight:c4"}, "算力设置"},
    {"a disabled control", "导出视频在哪", "create", {}, true, {}, {"highlight:c6"}, "不可用"},
    {"a click when asked for", "帮我点一下删除作品", "create", {}, true, {}, {"click:c5"}, "删除作品"},
    {"a heading", "从一张照片开始那一段在哪", "create", {}, true, {}, {"scroll:h1"}, "翻到"},
    {"scroll down", "往下翻一点", "studio", {}, false, {}, {"scroll:down"}, "往下"},
    {"scroll to the top", "回到顶部", "studio", {}, false, {}, {"scroll:top"}, "顶部"},
    // Retouch prompts from the preset looks.
    {"a prompt without a look", "帮我写一条修图提示词", "enhance", {}, false, kReady,
     {"edit_prompt:自然补光"}, "修图框"},
    {"a named look", "帮我调成日落暖调的感觉", "studio", {}, false, kReady, {"edit_prompt:日落暖调"}, "日落暖调"},
    {"a film look", "想要 CineStill 800T 的风格", "enhance", {}, false, kReady,
     {"edit_prompt:CineStill 800T"}, "CineStill"},
    {"an extension look keeps its pad", "修图时帮我扩图，四周延伸一点", "enhance", {}, false, kReady,
     {"edit_prompt:克制扩图@0.15"}, "克制扩图"},
    {"a look without a work", "帮我调成清透日系的风格", "enhance", {}, false, kNoWork, {"navigate:create"},
     "还没有可修的作品"},
    // Questions, greetings, problems it cannot solve.
    {"best photos", "什么样的照片效果最好？", "home", {}, false, {}, {}, "主体"},
    {"large angles", "为什么转太大角度会穿帮？", "studio", {}, false, {}, {}, "背面"},
    {"greeting", "你好", "home", {}, false, {}, {}, "内置向导"},
    {"a problem without an error text", "页面一直卡住了", "studio", {}, false, {}, {"ticket"}, "工单"},
    {"an error asked about without any on the page", "为什么一直报错？", "studio", {}, false, {}, {"ticket"}, "工单"},
    {"small talk it cannot answer", "今天天气怎么样", "home", {}, false, {}, {}, "答不上来"},
};

// SCOPED_TRACE puts the row name on any failure. Summaries are compared as a list, so the order of
// actions matters. Every reply must also carry a non-empty mood.
TEST(BuiltinGuide, AnswersEachQuestionWithItsActions) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const AssistReply reply = builtin_guide_answer(request_for(c));
    std::vector<std::string> actions;
    for (const auto& action : reply.actions) actions.push_back(summary(action));
    EXPECT_EQ(actions, c.actions);
    EXPECT_NE(reply.reply.find(c.reply_part), std::string::npos) << reply.reply;
    EXPECT_NE(reply.mood, "");
  }
}

TEST(BuiltinGuide, FindsAControlInAFullPageReading) {
  // As long as a page reading gets: 8,000 characters of text, 30 headings, 80 controls.
  std::string page_text;
  while (page_text.size() < 8000 * 3) page_text += "作品的说明文字，";
  // The loop above counts bytes, not characters. The eight-character phrase is 24 bytes in UTF-8,
  // so exactly 1,000 copies fill 24,000 bytes, about 8,000 characters.
  page_text += "\n[页面文字较长，后续内容未附上]\n【滚动位置】约 40%\n【可操作控件】\n";
  for (int i = 1; i <= 30; ++i) page_text += "[h" + std::to_string(i) + "] 标题「第 " + std::to_string(i) + " 节」\n";
  for (int i = 1; i <= 80; ++i) {
    page_text += "[c" + std::to_string(i) + "] 按钮「作品 " + std::to_string(i) + " 的打开」（在屏幕外）\n";
  }
  // rfind finds the label's only occurrence, on c77 near the end and off-screen, and renames it so
  // the question matches exactly one control.
  page_text.replace(page_text.rfind("作品 77 的打开"), std::string("作品 77 的打开").size(), "收藏这件作品");
  AssistRequest request;
  request.messages = {{"user", "收藏这件作品的按钮在哪？"}};
  request.context.page = "gallery";
  request.context.page_text = page_text;
  const AssistReply reply = builtin_guide_answer(request);
  // The answer must be one highlight action on c77 and nothing else.
  EXPECT_EQ(reply.actions, json::array({{{"type", "highlight"}, {"ref", "c77"}}}));
}

// The self-introduction appears when the conversation holds only the user's question, and is left
// out once an assistant turn precedes it.
TEST(BuiltinGuide, SaysWhatItIsOnlyInItsFirstAnswer) {
  AssistRequest request;
  request.messages = {{"user", "怎么上传照片？"}};
  request.context.page = "home";
  EXPECT_NE(builtin_guide_answer(request).reply.find("内置向导"), std::string::npos);
  request.messages = {{"user", "你好"}, {"assistant", "你好呀"}, {"user", "怎么上传照片？"}};
  EXPECT_EQ(builtin_guide_answer(request).reply.find("内置向导"), std::string::npos);
}

// has_screen marks a picture as sent along; the guide must say it cannot see picture content and
// offer no actions.
TEST(BuiltinGuide, AcknowledgesAPictureWithoutDescribingIt) {
  AssistRequest request;
  request.messages = {{"user", "你好"}, {"assistant", "你好呀"}, {"user", "请看看我附上的图片，帮我解释画面内容。"}};
  request.has_screen = true;
  const AssistReply reply = builtin_guide_answer(request);
  EXPECT_NE(reply.reply.find("看不到图片内容"), std::string::npos) << reply.reply;
  EXPECT_TRUE(reply.actions.empty());
}

// No page is set here; the look is found from the question alone. Its prompt is checked at the
// opening line, a white-balance figure, the colour management line and the closing rule.
TEST(BuiltinGuide, WritesTheWholePresetPrompt) {
  AssistRequest request;
  request.messages = {{"user", "帮我调成日落暖调"}};
  request.context.edit = kReady;
  const AssistReply reply = builtin_guide_answer(request);
  ASSERT_EQ(reply.actions.size(), 1u);
  const std::string prompt = reply.actions[0]["prompt"];
  EXPECT_TRUE(prompt.starts_with("把色彩调成柔和的日落暖调（只改色彩与光感，不改光源位置）：\n· "));
  EXPECT_NE(prompt.find("+800 K"), std::string::npos);
  EXPECT_NE(prompt.find("色彩管理：按 sRGB（D65 白点、Gamma 2.2）输出"), std::string::npos);
  EXPECT_TRUE(prompt.ends_with("只调整色彩、影调、对比与颗粒。"));
  EXPECT_EQ(reply.actions[0]["strength"], "gentle");
}

// For every preset look, the prompt ends with the keep-content rule exactly when its pad is zero,
// and every look has at least one line.
TEST(BuiltinGuide, ExtensionPromptsEndWithoutTheKeepContentRule) {
  for (const auto& look : retouch_looks()) {
    SCOPED_TRACE(look.name);
    const std::string prompt = look_prompt(look);
    EXPECT_EQ(prompt.ends_with("只调整色彩、影调、对比与颗粒。"), look.pad == 0);
    EXPECT_FALSE(look.lines.empty());
  }
}

}  // namespace
}  // namespace lumora
