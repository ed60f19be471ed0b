/*
 * Checks an answer object field by field and rebuilds it from only what passes, so the page
 * receives a known mood, runnable actions and well-formed sources. Every string goes through
 * `text`, which cuts it to a fixed number of characters. Each action goes through checked_action,
 * which dispatches on its type and returns a fresh object with only the listed fields. The action
 * and source lists are capped by counting kept entries, so a rejected entry does not use up a
 * slot.
 */
#include "assist_reply.h"

#include <algorithm>
#include <array>
#include <regex>
#include <string_view>

#include "assist_request.h"

namespace lumora {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 5> kTabs = {"home", "create", "studio", "enhance",
                                                   "gallery"};
constexpr std::array<std::string_view, 7> kFixes = {
    "refresh_scene", "world_relay", "clear_world_cache", "quality_down",
    "quality_auto",  "open_check",  "reload_page"};
constexpr std::array<std::string_view, 9> kMoods = {
    "happy", "excited", "think", "worry", "sad", "surprise", "shy", "angry", "neutral"};
constexpr std::array<std::string_view, 4> kScrollDirections = {"up", "down", "top", "bottom"};
constexpr std::array<std::string_view, 8> kTicketFields = {
    "title", "summary", "steps", "expected", "actual", "tried", "severity", "category"};

template <size_t N>
bool one_of(const std::array<std::string_view, N>& set, const std::string& value) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// A missing field or one that is not a string reads as empty, so callers test for emptiness
// instead of types.
std::string text(const json& object, const char* name, size_t max_chars) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? cut_utf8(it->get<std::string>(), max_chars)
                                               : std::string();
}

std::optional<json> checked_edit_prompt(const json& action) {
  const std::string prompt = text(action, "prompt", 4000);
  // Without a prompt the action is dropped; every other field falls back to a default.
  if (prompt.empty()) return std::nullopt;
  double pad = 0;
  if (const auto it = action.find("pad"); it != action.end() && it->is_number()) {
    // A pad of 0.8 becomes 0.5 and -1 becomes 0; a missing pad, or one that is not a number, stays
    // 0.
    pad = std::clamp(it->get<double>(), 0.0, 0.5);
  }
  // Any strength other than exactly "balanced" becomes "gentle".
  const std::string strength = text(action, "strength", 16) == "balanced" ? "balanced" : "gentle";
  return json{{"type", "edit_prompt"}, {"prompt", prompt}, {"pad", pad},
              {"strength", strength},  {"note", text(action, "note", 30)}};
}

std::optional<json> checked_ticket(const json& action) {
  json ticket = {{"type", "ticket"}};
  for (const auto field : kTicketFields) {
    // All eight fields are always present, with missing ones as empty strings; only the title must
    // be non-empty.
    ticket[std::string(field)] = text(action, std::string(field).c_str(), 1200);
  }
  if (ticket["title"].get_ref<const std::string&>().empty()) return std::nullopt;
  return ticket;
}

// One action in the form the page runs, or nothing for one it cannot run.
std::optional<json> checked_action(const json& action) {
  if (!action.is_object()) return std::nullopt;
  const std::string type = text(action, "type", 24);
  const std::string ref = text(action, "ref", 8);
  if (type == "edit_prompt") return checked_edit_prompt(action);
  if (type == "ticket") return checked_ticket(action);
  if (type == "repair") {
    const std::string fix = text(action, "fix", 32);
    if (!is_repair_fix(fix)) return std::nullopt;
    return json{{"type", "repair"}, {"fix", fix}};
  }
  if (type == "navigate") {
    const std::string page = text(action, "page", 16);
    if (!is_tab_id(page)) return std::nullopt;
    return json{{"type", "navigate"}, {"page", page}};
  }
  // A scroll that carries a ref skips the direction path and falls through to the control path
  // below. It is kept there as {type: scroll, ref} when the ref is valid.
  if (type == "scroll" && !action.contains("ref")) {
    const std::string direction = text(action, "direction", 8);
    if (!one_of(kScrollDirections, direction)) return std::nullopt;
    return json{{"type", "scroll"}, {"direction", direction}};
  }
  // Any other lowercase type with a valid ref passes, such as {"type":"click","ref":"c3"}. A type
  // with digits or capitals is dropped, and so is a ref like "c12345".
  static const std::regex kTypeName("[a-z_]{1,24}");
  if (is_control_ref(ref) && std::regex_match(type, kTypeName)) {
    return json{{"type", type}, {"ref", ref}};
  }
  return std::nullopt;
}

std::optional<json> checked_source(const json& source) {
  if (!source.is_object()) return std::nullopt;
  const std::string url = text(source, "url", 2000);
  if (!url.starts_with("http://") && !url.starts_with("https://")) return std::nullopt;
  // Only absolute http and https links pass, and none containing whitespace, double quotes or
  // angle brackets.
  if (url.find_first_of(" \t\r\n\"<>") != std::string::npos) return std::nullopt;
  return json{{"url", url}, {"title", text(source, "title", 120)}, {"site", text(source, "site", 60)}};
}

}  // namespace

json AssistReply::to_json() const {
  return {{"reply", reply}, {"mood", mood}, {"actions", actions}, {"sources", sources}};
}

bool is_tab_id(const std::string& page) { return one_of(kTabs, page); }

bool is_repair_fix(const std::string& fix) { return one_of(kFixes, fix); }

bool is_control_ref(const std::string& ref) {
  // Accepts one lowercase letter followed by one to four digits: "c3" and "h1234" match, while
  // "C3" and "c" do not.
  static const std::regex kRef("[a-z]\\d{1,4}");
  return std::regex_match(ref, kRef);
}

std::optional<AssistReply> checked_reply(const json& answer) {
  if (!answer.is_object()) return std::nullopt;
  AssistReply out;
  out.reply = text(answer, "reply", kMaxReplyChars);
  // An empty or all-blank reply invalidates the whole answer, whatever actions it carries.
  if (out.reply.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
  const std::string mood = text(answer, "mood", 16);
  out.mood = one_of(kMoods, mood) ? mood : "neutral";
  if (const auto actions = answer.find("actions"); actions != answer.end() && actions->is_array()) {
    for (const auto& action : *actions) {
      // The cap counts kept actions: if the first two of seven are invalid, the five valid ones
      // after them are all kept.
      if (out.actions.size() == kMaxActions) break;
      if (auto checked = checked_action(action)) out.actions.push_back(std::move(*checked));
    }
  }
  if (const auto sources = answer.find("sources"); sources != answer.end() && sources->is_array()) {
    for (const auto& source : *sources) {
      if (out.sources.size() == kMaxSources) break;
      if (auto checked = checked_source(source)) out.sources.push_back(std::move(*checked));
    }
  }
  return out;
}

}  // namespace lumora
