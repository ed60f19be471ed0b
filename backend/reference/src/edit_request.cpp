#include "edit_request.h"

#include <cmath>

#include "json_body.h"
#include "job_store.h"
#include "prompt_text.h"

namespace lumora {
namespace {

const char* const kBadFields =
    "请求字段无效：job_id、prompt、base、edit_strength、output_resolution 必须是文本，"
    "pad_ratio 必须是数字，history 必须是文本列表。";

bool is_blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool valid_history(const nlohmann::json& body) {
  const auto it = body.find("history");
  if (it == body.end()) return true;
  if (!it->is_array()) return false;
  for (const auto& entry : *it) {
    if (!entry.is_string()) return false;
  }
  return true;
}

}  // namespace

bool carries_own_model_key(const nlohmann::json& body) {
  const auto it = body.find("ark_api_key");
  return it != body.end() && !(it->is_string() && is_blank(it->get<std::string>()));
}

std::optional<EditRequest> read_edit_request(const nlohmann::json& body, std::string& detail) {
  const auto job_id = text_field(body, "job_id");
  const auto prompt = text_field(body, "prompt");
  const auto base = text_field(body, "base", "");
  const auto strength = text_field(body, "edit_strength", "gentle");
  const auto size = text_field(body, "output_resolution", "1k");
  const auto pad = body.find("pad_ratio");
  const bool pad_ok = pad == body.end() || pad->is_number();
  if (!job_id || !prompt || !base || !strength || !size || !pad_ok || !valid_history(body)) {
    detail = kBadFields;
    return std::nullopt;
  }
  EditRequest request;
  request.job_id = *job_id;
  request.prompt = *prompt;
  request.base = base->empty() ? kPhotoName : *base;
  if (is_blank(*prompt)) {
    detail = "请先写下想怎么修改这张照片。";
    return std::nullopt;
  }
  if (to_u32(*prompt).size() > kMaxPromptChars) {
    detail = "修图描述太长了，请控制在 4000 字以内。";
    return std::nullopt;
  }
  request.pad_ratio = pad == body.end() ? 0 : pad->get<double>();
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
  request.size = *size == "2k" ? OutputSize::TwoK : *size == "original" ? OutputSize::Original
                                                                        : OutputSize::OneK;
  return request;
}

}  // namespace lumora
