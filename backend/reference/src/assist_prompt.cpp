/*
 * Builds the system prompt a chat model gets for each question, in four parts: a fixed role text,
 * the tab ids from guide_tabs, the required JSON answer format, and facts about the page. Only the
 * page facts change per request. They come from a PageContext already bounded by read_context, so
 * no fact here is longer than that parser allowed.
 */
#include "assist_prompt.h"

#include "guide_topics.h"

namespace lumora {
namespace {

// Written in Chinese because the model answers the user in Chinese.
const char* const kRole =
    "你是 Lumora 里的助手 ziv，一只友好的小鲸鱼。Lumora 把一张照片变成可以转动的 3D 高斯点场景。"
    "用简体中文、简短友好地回答；只根据用户的话和下面的页面信息回答，不编造页面上没有的事实。"
    "看不到图片时不要描述图片。不要索要或复述密码、密钥和凭证。\n";

// The moods, fixes, scroll directions, ticket fields and ref style named here are the same sets
// checked_reply accepts, so an answer that follows this format survives the check.
const char* const kFormat =
    "只输出一个 JSON 对象，不要输出其他文字，格式：\n"
    "{\"reply\": 回答文字, \"mood\": 心情, \"actions\": [动作], \"sources\": [{\"url\", \"title\", \"site\"}]}\n"
    "心情取 happy、excited、think、worry、sad、surprise、shy、angry、neutral 之一。\n"
    "动作最多 5 个，每个是下列之一：\n"
    "- {\"type\": \"navigate\", \"page\": 页面编号} 切换页面；\n"
    "- {\"type\": \"scroll\", \"direction\": \"up\"|\"down\"|\"top\"|\"bottom\"} 滚动页面；\n"
    "- {\"type\": \"highlight\", \"ref\": 控件编号} 标出控件；{\"type\": \"click\", \"ref\": 控件编号} 点击控件；"
    "控件编号只能用【可操作控件】列表里方括号中的编号（如 c3、h1）；\n"
    "- {\"type\": \"repair\", \"fix\": 修复} 修复取 refresh_scene（刷新作品链接并重新载入场景）、"
    "world_relay（世界文件改走本站中转）、clear_world_cache（清除已缓存的世界文件）、quality_down（画质降一档）、"
    "quality_auto（画质恢复自动）、open_check（打开自检面板）、reload_page（重新载入页面）之一；\n"
    "- {\"type\": \"edit_prompt\", \"prompt\": 修图提示词, \"pad\": 0 到 0.5 的扩图比例, "
    "\"strength\": \"gentle\"|\"balanced\", \"note\": 不超过 30 字的标题} 把修图提示词写进修图框；\n"
    "- {\"type\": \"ticket\", \"title\", \"summary\", \"steps\", \"expected\", \"actual\", \"tried\", "
    "\"severity\", \"category\"} 解决不了时建议提交工单。\n"
    "sources 只列你确实引用的网页，没有就给空列表。\n";

// Lists each tab as its id followed by its label in full-width brackets, so the model can put the
// id into navigate actions.
std::string tab_list() {
  std::string text = "页面编号：";
  for (const auto& tab : guide_tabs()) text += tab.id + "（" + tab.label + "） ";
  return text + "\n";
}

std::string page_facts(const PageContext& context) {
  std::string text = "\n当前页面信息：\n";
  // A page id that matches no known tab adds no line.
  if (const GuideTab* tab = tab_by_id(context.page)) text += "所在页面：" + tab->id + "（" + tab->label + "）\n";
  // online is optional, so the network line appears only when the page sent a boolean.
  if (context.online) text += std::string("网络：") + (*context.online ? "在线" : "离线") + "\n";
  if (!context.stage.empty()) text += "显影进度：" + context.stage + "\n";
  if (!context.errors.empty()) {
    text += "页面最近的报错：\n";
    for (const auto& error : context.errors) text += "- " + error + "\n";
  }
  if (!context.diagnostics.empty()) {
    text += "环境诊断：\n";
    // get<std::string> is safe to call here because read_context keeps only string diagnostics; a
    // context built elsewhere with other value types would throw.
    for (const auto& [key, value] : context.diagnostics.items()) {
      text += "- " + key + "：" + value.get<std::string>() + "\n";
    }
  }
  // read_context stores ready only as a bool, draft only when it is non-empty, and history only as
  // a non-empty array of strings, oldest first.
  if (context.edit.contains("ready")) {
    text += context.edit["ready"].get<bool>() ? "修图：有当前作品，可以写修图提示词\n"
                                             : "修图：还没有可修的作品\n";
  }
  if (context.edit.contains("draft")) {
    text += "修图框里正在写的提示词：\n" + context.edit["draft"].get<std::string>() + "\n";
  }
  if (context.edit.contains("history")) {
    text += "用户之前发出的修图要求（从早到晚）：\n";
    for (const auto& request : context.edit["history"]) text += "- " + request.get<std::string>() + "\n";
  }
  if (!context.page_text.empty()) text += "页面内容：\n" + context.page_text + "\n";
  return text;
}

}  // namespace

std::string assistant_system_prompt(const PageContext& context) {
  return kRole + tab_list() + kFormat + page_facts(context);
}

}  // namespace lumora
