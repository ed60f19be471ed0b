/*
 * Turns the JSON body of an /assist call into an AssistRequest, or into a Chinese refusal text
 * when the body has the wrong shape. Wrong types in the message list or in the images cause a
 * refusal. Unknown or wrongly typed context fields are quietly left out instead. Long texts are
 * cut with cut_utf8. parse_assist_request checks in a fixed order (messages, the final question,
 * context, then both images), so the first failing check decides which refusal is sent.
 */
#include "assist_request.h"

namespace lumora {
namespace {

using nlohmann::json;

const char* const kBadMessages =
    "请求字段无效：messages 必须是对话列表，每条包含 role（user 或 assistant）和 content 文本。";
const char* const kNoQuestion = "请求里没有要回答的问题：最后一条消息应是用户的提问。";
const char* const kBadContext = "请求字段无效：context 必须是页面信息对象。";
const char* const kBadImage = "请求字段无效：screen 和 page_image 必须是 JPEG 图片的 data URL。";

// Caps for context fields: how many page errors are kept and how long each may be, and how many
// retouch requests are kept and how long each may be.
constexpr size_t kMaxErrors = 8;
constexpr size_t kMaxErrorChars = 300;
constexpr size_t kMaxShortChars = 200;
constexpr size_t kMaxRetouchRequests = 6;
constexpr size_t kMaxRetouchRequestChars = 400;

std::string text_or_empty(const json& object, const char* name, size_t max_chars) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? cut_utf8(it->get<std::string>(), max_chars)
                                               : std::string();
}

std::optional<std::vector<ChatTurn>> read_messages(const json& body) {
  const auto it = body.find("messages");
  if (it == body.end() || !it->is_array()) return std::nullopt;
  std::vector<ChatTurn> turns;
  for (const auto& item : *it) {
    if (!item.is_object()) return std::nullopt;
    const auto role = item.find("role");
    const auto content = item.find("content");
    // A turn missing its role or content, or with content that is not a string, rejects the whole
    // list rather than just that turn.
    if (role == item.end() || content == item.end() || !content->is_string()) return std::nullopt;
    // Only the two chat roles: a "system" turn from the page must never reach a model.
    if (*role != "user" && *role != "assistant") return std::nullopt;
    turns.push_back({role->get<std::string>(), cut_utf8(content->get<std::string>(), kMaxTurnChars)});
  }
  // Keeps only the latest kMaxTurns turns: with 30 turns the first 6 are dropped, so the question
  // at the end always survives.
  if (turns.size() > kMaxTurns) turns.erase(turns.begin(), turns.end() - kMaxTurns);
  return turns;
}

PageContext read_context(const json& context) {
  PageContext out;
  out.page = text_or_empty(context, "page", 32);
  out.stage = text_or_empty(context, "stage", kMaxShortChars);
  out.page_text = text_or_empty(context, "page_text", kMaxPageTextChars);
  if (const auto errors = context.find("errors"); errors != context.end() && errors->is_array()) {
    for (const auto& error : *errors) {
      // Keeps the first eight string errors and ignores later ones; entries that are not strings
      // are skipped.
      if (error.is_string() && out.errors.size() < kMaxErrors) {
        out.errors.push_back(cut_utf8(error.get<std::string>(), kMaxErrorChars));
      }
    }
  }
  if (const auto online = context.find("online"); online != context.end() && online->is_boolean()) {
    out.online = online->get<bool>();
  }
  // Diagnostics are short texts under Chinese keys; anything else is left out.
  if (const auto diag = context.find("diagnostics"); diag != context.end() && diag->is_object()) {
    for (const auto& [key, value] : diag->items()) {
      // Keeps at most 16 string entries, taken in the object's key order. Keys are cut to 40
      // characters and values to 400.
      if (value.is_string() && out.diagnostics.size() < 16) {
        out.diagnostics[cut_utf8(key, 40)] = cut_utf8(value.get<std::string>(), 400);
      }
    }
  }
  if (const auto edit = context.find("edit"); edit != context.end() && edit->is_object()) {
    if (const auto ready = edit->find("ready"); ready != edit->end() && ready->is_boolean()) {
      out.edit["ready"] = ready->get<bool>();
    }
    if (const auto draft = text_or_empty(*edit, "draft", 1500); !draft.empty()) {
      out.edit["draft"] = draft;
    }
    // The user's last retouch requests, so "改一下我刚才的提示词" has something to go on.
    if (const auto history = edit->find("history"); history != edit->end() && history->is_array()) {
      json kept = json::array();
      for (const auto& item : *history) {
        // Unlike errors, history keeps the newest entries: the last six strings once non-strings
        // are skipped.
        if (item.is_string()) kept.push_back(cut_utf8(item.get<std::string>(), kMaxRetouchRequestChars));
      }
      if (kept.size() > kMaxRetouchRequests) kept.erase(kept.begin(), kept.end() - kMaxRetouchRequests);
      if (!kept.empty()) out.edit["history"] = kept;
    }
  }
  return out;
}

// A base64 JPEG data URL whose data starts like a JPEG (FF D8 FF: "/9j/").
bool is_jpeg_data_url(const std::string& text) {
  static constexpr std::string_view kPrefix = "data:image/jpeg;base64,";
  // After the prefix only base64 characters are allowed, so any whitespace or other byte refuses
  // the URL.
  return text.starts_with(kPrefix) && text.compare(kPrefix.size(), 4, "/9j/") == 0 &&
         text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=",
                                kPrefix.size()) == std::string::npos;
}

// Absent, or a JPEG data URL; true when one is attached.
std::optional<bool> read_image(const json& body, const char* name) {
  const auto it = body.find(name);
  // An absent or null field means no picture, which is not an error; any other value must be a
  // JPEG data URL.
  if (it == body.end() || it->is_null()) return false;
  if (!it->is_string() || !is_jpeg_data_url(it->get_ref<const std::string&>())) return std::nullopt;
  return true;
}

}  // namespace

std::string cut_utf8(const std::string& text, size_t max_chars) {
  // Counts characters by their first byte, skips continuation bytes, and cuts just before the lead
  // byte of the first character past the limit. For "a中b" with max 2, 'a' and 中 are counted, the
  // count reaches 2 at 'b', and "a中" is returned. A max of 0 gives an empty string.
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (chars++ == max_chars) return text.substr(0, i);
  }
  return text;
}

std::variant<AssistRequest, std::string> parse_assist_request(const json& body) {
  AssistRequest request;
  auto messages = read_messages(body);
  if (!messages) return std::string(kBadMessages);
  request.messages = std::move(*messages);
  // question() reads the last turn, so this check is what lets it assume a non-empty list that
  // ends in a user turn with non-blank text.
  if (request.messages.empty() || request.messages.back().role != "user" ||
      request.messages.back().content.find_first_not_of(" \t\r\n") == std::string::npos) {
    return std::string(kNoQuestion);
  }
  // An absent context keeps the defaults: empty texts, no online value and empty objects.
  if (const auto context = body.find("context"); context != body.end()) {
    if (!context->is_object()) return std::string(kBadContext);
    request.context = read_context(*context);
  }
  const auto screen = read_image(body, "screen");
  const auto page_image = read_image(body, "page_image");
  // Both images are read before either is judged, and one bad value refuses the whole request.
  if (!screen || !page_image) return std::string(kBadImage);
  request.has_screen = *screen;
  request.has_page_image = *page_image;
  return request;
}

}  // namespace lumora
