/*
 * Turns the JSON body of an edit request into an EditRequest, or into a Chinese refusal placed in
 * detail. Type errors in any field are caught first and reported together with one message, before
 * any value is judged. The value checks then run in a fixed order: tag, own-API address, empty
 * prompt, prompt length, pad ratio, strength, size. A body with several faults therefore gets the
 * message of the first one. An absent history becomes an empty list and an absent pad_ratio
 * becomes 0.
 */
#include "edit_request.h"

#include <cmath>

#include "json_body.h"
#include "prompt_text.h"

namespace lumora {
namespace {

const char* const kBadFields =
    "请求字段无效：job_id、prompt、base、edit_strength、output_resolution、request_id、"
    "ark_api_key、ark_model、image_api_url 必须是文本，pad_ratio 必须是数字，history 必须是文本列表。";
constexpr size_t kMaxHistory = 40;
const char* const kBadTag = "request_id 必须是 16 位十六进制数字。";
const char* const kNoAddress = "使用自己的 API 时请填写接口地址。";

bool is_blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// A missing history becomes an empty list. A history that is not an array, or that holds any
// non-text entry, invalidates the whole request rather than being skipped. With 45 entries, the
// first 5 are dropped and the last 40 kept.
std::optional<std::vector<std::string>> history_of(const nlohmann::json& body) {
  std::vector<std::string> history;
  const auto it = body.find("history");
  if (it == body.end()) return history;
  if (!it->is_array()) return std::nullopt;
  for (const auto& entry : *it) {
    if (!entry.is_string()) return std::nullopt;
    history.push_back(entry.get<std::string>());
  }
  // The page keeps the last 40; older ones say nothing about this edit.
  if (history.size() > kMaxHistory) history.erase(history.begin(), history.end() - kMaxHistory);
  return history;
}

// Only lowercase hex passes: "00ff00ff00ff00ff" is accepted, but the same in capitals is not, and
// neither is a 15- or 17-digit text.
bool is_request_tag(const std::string& text) {
  return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Strips spaces, tabs and line breaks at both ends, and an all-blank text becomes empty. For "  a
// b \n" the start is 2 and the last kept index is 4, giving "a b".
std::string trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

}  // namespace

std::optional<EditRequest> read_edit_request(const nlohmann::json& body, std::string& detail) {
  const auto job_id = text_field(body, "job_id");
  const auto prompt = text_field(body, "prompt");
  const auto base = text_field(body, "base", "");
  const auto strength = text_field(body, "edit_strength", "gentle");
  const auto size = text_field(body, "output_resolution", "1k");
  const auto tag = text_field(body, "request_id", "");
  const auto key = text_field(body, "ark_api_key", "");
  const auto address = text_field(body, "image_api_url", "");
  const auto model = text_field(body, "ark_model", "");
  const auto history = history_of(body);
  const auto pad = body.find("pad_ratio");
  // pad_ratio may be absent or any JSON number here; its range is only checked further down, after
  // the prompt checks.
  const bool pad_ok = pad == body.end() || pad->is_number();
  if (!job_id || !prompt || !base || !strength || !size || !tag || !key || !address || !model ||
      !pad_ok || !history) {
    detail = kBadFields;
    return std::nullopt;
  }
  EditRequest request;
  request.job_id = *job_id;
  request.prompt = *prompt;
  request.base = *base;
  request.history = *history;
  if (!tag->empty() && !is_request_tag(*tag)) {
    detail = kBadTag;
    return std::nullopt;
  }
  request.request_tag = *tag;
  // A key of only whitespace counts as no key, so the built-in editor is used even when an address
  // is given. A real key requires a non-blank address. Key, address and model are stored trimmed.
  if (!is_blank(*key)) {
    if (is_blank(*address)) {
      detail = kNoAddress;
      return std::nullopt;
    }
    request.own_api = OwnImageApi{trimmed(*key), trimmed(*address), trimmed(*model)};
  }
  if (is_blank(*prompt)) {
    detail = "请先写下想怎么修改这张照片。";
    return std::nullopt;
  }
  // The limit counts code points after conversion to UTF-32, not bytes. So 4000 Chinese characters
  // pass, although they take about 12000 bytes in UTF-8.
  if (to_u32(*prompt).size() > kMaxPromptChars) {
    detail = "修图描述太长了，请控制在 4000 字以内。";
    return std::nullopt;
  }
  request.pad_ratio = pad == body.end() ? 0 : pad->get<double>();
  // The isfinite test catches NaN, which would pass both comparisons. The bound is inclusive, so
  // 0.5 itself is accepted.
  if (!std::isfinite(request.pad_ratio) || request.pad_ratio < 0 || request.pad_ratio > kMaxPadRatio) {
    detail = "扩图比例必须在 0 到 0.5 之间。";
    return std::nullopt;
  }
  if (*strength != "gentle" && *strength != "balanced") {
    detail = "修图程度只能是 gentle（轻度）或 balanced（适中）。";
    return std::nullopt;
  }
  request.balanced = *strength == "balanced";
  if (*size != "1k" && *size != "2k" && *size != "original") {
    detail = "输出分辨率只能是 1k、2k 或 original。";
    return std::nullopt;
  }
  // Every other value was refused above, so the final branch means exactly "1k".
  request.size = *size == "2k" ? OutputSize::TwoK : *size == "original" ? OutputSize::Original
                                                                        : OutputSize::OneK;
  return request;
}

}  // namespace lumora
