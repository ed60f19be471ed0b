/*
 * Answers /assist without a chat model, using fixed rules over the user's question and the page's
 * own text. builtin_guide_answer folds the question, reads the controls from page_text and calls
 * rules_answer. rules_answer tries, in order, an error explanation, a retouch prompt, a scroll,
 * finding a control or tab, an FAQ, a ticket proposal, a greeting and a fallback; the first rule
 * that fits decides. The result is shaped like a model answer and goes through checked_reply.
 */
#include "builtin_guide.h"

#include <algorithm>

#include "guide_errors.h"
#include "guide_text.h"
#include "guide_topics.h"
#include "page_controls.h"
#include "redaction.h"
#include "retouch_looks.h"

namespace lumora {
namespace {

using nlohmann::json;

const char* const kIntroduction =
    "我是 Lumora 的内置向导（没有接入对话模型），只根据页面上的文字和固定规则回答。\n";
const char* const kPictureNote =
    "我收到了你附上的图片，不过内置向导看不到图片内容，没法描述它。\n";

// What the rules decided, before the introduction and picture note are added.
struct Answer {
  std::string text;
  std::string mood;
  json actions = json::array();
};

struct Question {
  // Refers to the caller's request, so a Question must not outlive it.
  const AssistRequest& request;
  std::string text;    // the user's words
  std::string folded;  // the same, folded for matching
  std::vector<PageControl> controls;
};

json ref_action(const char* type, const std::string& ref) { return {{"type", type}, {"ref", ref}}; }

std::string quoted(const std::string& name) { return "「" + name + "」"; }

// A control whose whole name the text mentions (the longest such name), or
// with `partly`, the one sharing the longest run of at least two characters
// with it; controls win ties against headings.
const PageControl* control_named_in(const std::vector<PageControl>& controls,
                                    const std::string& folded, bool partly) {
  const PageControl* best = nullptr;
  size_t best_score = 0;
  for (const auto& control : controls) {
    const std::string name = folded_text(control.name);
    if (name.empty()) continue;
    const bool whole = folded.find(name) != std::string::npos;
    const size_t shared = whole ? char_count(name) : partly ? longest_shared_run(name, folded) : 0;
    // Doubling the shared length and adding one for non-headings makes controls win ties: a
    // control and a heading both named "发送" score 5 and 4. Single-character overlaps never count,
    // because shared must be at least 2, and strict greater-than keeps the first of equal scores.
    const size_t score = 2 * shared + (control.is_heading() ? 0 : 1);
    if (shared >= 2 && score > best_score) {
      best = &control;
      best_score = score;
    }
  }
  return best;
}

// The first control (not a heading) whose name contains one of `hints`.
const PageControl* control_with_hint(const std::vector<PageControl>& controls,
                                     const std::vector<std::string>& hints) {
  // The outer loop runs over hints, so the first hint that any control contains decides, not the
  // first control on the page.
  for (const auto& hint : hints) {
    for (const auto& control : controls) {
      if (!control.is_heading() && control.name.find(hint) != std::string::npos) return &control;
    }
  }
  return nullptr;
}

bool wants_click(const std::string& folded) {
  return contains_any(folded, {"帮我点", "点一下", "点击", "帮我按", "按一下", "替我点"});
}

// Points at `control`: a heading is scrolled to, a click is asked for only
// when the user asked for one, anything else is highlighted.
Answer point_at(const PageControl& control, bool click) {
  const std::string name = quoted(control.name);
  // The checks run in this order: a heading is always scrolled to, and a disabled control is only
  // highlighted even when a click was asked for.
  if (control.is_heading()) {
    return {"我帮你翻到" + name + "这一段了。", "happy", json::array({ref_action("scroll", control.ref)})};
  }
  if (control.has_state("不可用")) {
    return {name + "就在这里，不过它现在不可用，我先帮你标出来。", "think",
            json::array({ref_action("highlight", control.ref)})};
  }
  if (click) {
    return {"好，我来点" + name + "。", "happy", json::array({ref_action("click", control.ref)})};
  }
  return {name + "在这里，我帮你标出来了。", "happy",
          json::array({ref_action("highlight", control.ref)})};
}

// The part of `text` inside the first 「 and the last 」, or all of it.
std::string quoted_part(const std::string& text) {
  const size_t open = text.find("「");
  const size_t close = text.rfind("」");
  // With no pair, or with 」 before 「, the whole text is returned; "页面提示「网络超时」" gives "网络超时".
  if (open == std::string::npos || close == std::string::npos || close < open) return text;
  return text.substr(open + std::string("「").size(), close - open - std::string("「").size());
}

// The error text the user asks about: quoted from the page, pasted, or the
// newest page error when they ask about "the error".
std::optional<std::string> asked_error(const Question& q) {
  if (known_error_in(q.text) || q.text.find("页面提示") != std::string::npos) {
    return quoted_part(q.text);
  }
  if (!contains_any(q.folded, {"报错", "错误", "出错", "怎么回事", "什么意思", "失败"})) {
    return std::nullopt;
  }
  const auto& errors = q.request.context.errors;
  // Prefers the newest page error that known_error_in recognizes, then falls back to the newest
  // error of any kind.
  for (auto it = errors.rbegin(); it != errors.rend(); ++it) {
    if (known_error_in(*it)) return *it;
  }
  if (!errors.empty()) return errors.back();
  return std::nullopt;
}

// The proposed ticket carries the question without its secrets.
Answer ticket_answer(const Question& q, std::string opening) {
  const auto& context = q.request.context;
  const GuideTab* tab = tab_by_id(context.page);
  // Every text copied into the ticket goes through redact first, including each page error.
  const std::string question = redact(q.text);
  std::string actual = cut_utf8(question, 600);
  for (const auto& error : context.errors) actual += "\n页面提示：" + redact(error);
  // The title and summary keep the first 24 and 300 characters of the redacted question; steps
  // names the tab only when the page id is known.
  json ticket = {{"type", "ticket"},
                 {"title", "用户反馈：" + cut_utf8(question, 24)},
                 {"summary", cut_utf8(question, 300)},
                 {"steps", tab ? "在「" + tab->label + "」页遇到" : std::string()},
                 {"expected", ""},
                 {"actual", actual},
                 {"tried", "已询问内置向导，没有找到对应的说明"},
                 {"severity", "normal"},
                 {"category", "bug"}};
  return {std::move(opening) + "要不要提交工单给开发者？确认后会附上页面报错和环境信息。", "sad",
          json::array({ticket})};
}

Answer error_answer(const Question& q, const std::string& error) {
  const KnownError* known = known_error_in(error);
  if (!known) {
    return ticket_answer(q, "这条提示「" + cut_utf8(error, 60) + "」不在我知道的说明里，我没法确定原因。");
  }
  // Starts from the known error's own actions and adds a highlight for the first related control
  // found on this page.
  Answer answer{known->meaning, "worry", known->actions};
  if (const PageControl* control = control_with_hint(q.controls, known->controls)) {
    answer.actions.push_back(ref_action("highlight", control->ref));
    answer.text += "相关的按钮" + quoted(control->name) + "我帮你标出来了。";
  }
  return answer;
}

std::optional<Answer> look_answer(const Question& q) {
  const RetouchLook* look = look_named_in(q.text);
  const bool asks_prompt = contains_any(q.folded, {"提示词", "修图", "调成", "改成", "调色", "风格", "色调", "滤镜", "效果", "感觉"});
  // The question must use a retouch word and either name a look or say 提示词 explicitly; otherwise
  // this rule passes.
  if (!asks_prompt || (!look && !contains_any(q.folded, {"提示词"}))) return std::nullopt;
  const auto& edit = q.request.context.edit;
  // Only an explicit false blocks the prompt; a page that sent no ready value still gets one.
  if (edit.contains("ready") && !edit["ready"].get<bool>()) {
    return Answer{"还没有可修的作品：先去「创作」显影一张照片，再让我写修图提示词。", "think",
                  json::array({json{{"type", "navigate"}, {"page", "create"}}})};
  }
  const RetouchLook& chosen = look ? *look : default_look();
  json action = {{"type", "edit_prompt"}, {"prompt", look_prompt(chosen)}, {"pad", chosen.pad},
                 {"strength", "gentle"},   {"note", chosen.name}};
  std::string text = "我按" + quoted(chosen.name) + "的思路写了一条修图提示词，放进修图框了，检查后点「发送」。";
  if (!look) text += "想要别的效果，可以直接说风格，比如日落暖调、清透日系、电影感或某种胶片。";
  return Answer{text, "excited", json::array({action})};
}

std::optional<Answer> scroll_answer(const Question& q) {
  struct Scroll { std::vector<std::string> words; const char* direction; const char* text; };
  // The lists are tried top to bottom, so a question with both a "top" word and a "down" word
  // scrolls to the top.
  static const std::vector<Scroll> scrolls = {
      {{"回到顶部", "到顶部", "最上面", "回到顶端"}, "top", "好，回到顶部。"},
      {{"翻到底", "到底部", "最下面", "拉到底"}, "bottom", "好，翻到底部。"},
      {{"往下翻", "向下翻", "往下滚", "下一页", "往下看"}, "down", "好，往下翻一点。"},
      {{"往上翻", "向上翻", "往上滚", "上一页", "往上看"}, "up", "好，往上翻一点。"},
  };
  for (const auto& scroll : scrolls) {
    if (contains_any(q.folded, scroll.words)) {
      return Answer{scroll.text, "happy",
                    json::array({json{{"type", "scroll"}, {"direction", scroll.direction}}})};
    }
  }
  return std::nullopt;
}

Answer navigate_to(const GuideTab& tab, const std::string& advice) {
  return {advice + "我带你去" + quoted(tab.label) + "页，到了之后再问我，我可以帮你标出具体的按钮。", "happy",
          json::array({json{{"type", "navigate"}, {"page", tab.id}}})};
}

// "How do I…", "where is…", "take me to…": a control on this page, else the tab that has it.
std::optional<Answer> finding_answer(const Question& q) {
  const std::string& page = q.request.context.page;
  const GuideTab* tab = tab_named_in(q.folded);
  // A mentioned tab counts as a destination only together with a movement verb; naming a tab alone
  // does not switch to it.
  const bool to_tab = tab && contains_any(q.folded, {"去", "打开", "切到", "带我", "进入", "跳到", "回到", "看看"});
  if (to_tab && tab->id != page) return navigate_to(*tab, "");
  const bool click = wants_click(q.folded);
  // Order of preference: a control named in full, then the topic's tab when it is another tab, a
  // control hinted by the topic, a control named in part, the topic's advice alone, and last the
  // note that the user is already on that tab.
  if (const PageControl* control = control_named_in(q.controls, q.folded, false)) {
    return point_at(*control, click);
  }
  const GuideTopic* topic = topic_in(q.folded);
  if (topic && topic->tab != page) return navigate_to(*tab_by_id(topic->tab), topic->advice);
  if (const PageControl* control =
          topic ? control_with_hint(q.controls, topic->controls) : nullptr) {
    Answer answer = point_at(*control, click);
    answer.text = topic->advice + answer.text;
    return answer;
  }
  if (const PageControl* control = control_named_in(q.controls, q.folded, true)) {
    return point_at(*control, click);
  }
  if (topic) return Answer{topic->advice, "think", json::array()};
  if (to_tab) return Answer{"你已经在" + quoted(tab->label) + "页了。", "happy", json::array()};
  return std::nullopt;
}

Answer rules_answer(const Question& q) {
  if (auto error = asked_error(q)) return error_answer(q, *error);
  if (auto look = look_answer(q)) return *look;
  if (auto scroll = scroll_answer(q)) return *scroll;
  if (auto found = finding_answer(q)) return *found;
  if (const GuideFaq* faq = faq_in(q.folded)) return {faq->answer, "happy", json::array()};
  if (contains_any(q.folded, {"报错", "出错", "不行", "不能", "打不开", "卡住", "卡了", "没反应", "崩", "bug", "问题",
                              "异常", "坏了", "白屏", "黑屏", "反馈", "工单"})) {
    return ticket_answer(q, "这个问题我从页面上找不到原因。");
  }
  if (contains_any(q.folded, {"你好", "您好", "hello", "嗨", "在吗", "你是谁"})) {
    return {"你好呀！有报错、找不到按钮或者想修图，都可以问我。", "happy", json::array()};
  }
  return {"这个我答不上来。我能做的是：解释页面上的报错、带你去各个页面并标出按钮、按你想要的风格写修图提示词，"
          "解决不了的问题可以提交工单给开发者。",
          "think", json::array()};
}

// The introduction is added only while the conversation has no assistant turn yet.
bool has_answered_before(const AssistRequest& request) {
  return std::any_of(request.messages.begin(), request.messages.end(),
                     [](const ChatTurn& turn) { return turn.role == "assistant"; });
}

}  // namespace

AssistReply builtin_guide_answer(const AssistRequest& request) {
  const Question q{request, request.question(), folded_text(request.question()),
                   read_page_controls(request.context.page_text)};
  Answer answer = rules_answer(q);
  // Switching to the tab already shown would only add a note.
  json actions = json::array();
  for (auto& action : answer.actions) {
    // Drops navigate actions to the tab the page reports as shown; with page "create", a navigate
    // to "create" is removed.
    if (action["type"] != "navigate" || action["page"] != request.context.page) {
      actions.push_back(std::move(action));
    }
  }
  std::string opening;
  if (!has_answered_before(request)) opening += kIntroduction;
  if (request.has_screen || request.has_page_image) opening += kPictureNote;
  // checked_reply then cuts the text to kMaxReplyChars and keeps at most five valid actions; if it
  // returns nothing, the reply is used as built.
  AssistReply reply;
  reply.reply = opening + answer.text;
  reply.mood = answer.mood;
  reply.actions = std::move(actions);
  // Built like a model's answer, checked the same way.
  return checked_reply(reply.to_json()).value_or(reply);
}

}  // namespace lumora
