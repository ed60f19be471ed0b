/*
 * Reads the control list from a page's text. Everything after the first heading is split into
 * lines, and each line is parsed into a reference, kind, name and states. The list ends at the
 * first line of another form that follows a control.
 */
#include "page_controls.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "assist_reply.h"

namespace lumora {
namespace {

const std::string kListHeading = "【可操作控件】";
const std::string kNameOpen = "「";
const std::string kNameClose = "」";
const std::string kStatesOpen = "（";
const std::string kStatesClose = "）";
const std::string kStateSeparator = "，";

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    // A missing separator makes the rest of the text the last part, so "" gives one empty part and
    // a trailing separator gives an empty last part.
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + separator.size();
  }
}

// One line of the list; nothing for a line of another form.
std::optional<PageControl> read_line(const std::string& line) {
  if (!line.starts_with('[')) return std::nullopt;
  const size_t close = line.find("] ");
  const size_t open_name = line.find(kNameOpen);
  const size_t close_name = line.rfind(kNameClose);
  if (close == std::string::npos || open_name == std::string::npos ||
      close_name == std::string::npos || close_name < open_name || open_name < close + 2) {
    return std::nullopt;
  }
  PageControl control;
  control.ref = line.substr(1, close - 1);
  if (!is_control_ref(control.ref)) return std::nullopt;
  control.kind = line.substr(close + 2, open_name - close - 2);
  const size_t name_start = open_name + kNameOpen.size();
  control.name = line.substr(name_start, close_name - name_start);
  std::string rest = line.substr(close_name + kNameClose.size());
  // States are read only when the text after the name is wholly one parenthesis; otherwise the
  // control has none. The header's example gives ref "c12", kind 按钮, name 保存 and two states.
  if (rest.starts_with(kStatesOpen) && rest.ends_with(kStatesClose)) {
    rest = rest.substr(kStatesOpen.size(), rest.size() - kStatesOpen.size() - kStatesClose.size());
    control.states = split(rest, kStateSeparator);
  }
  return control;
}

}  // namespace

bool PageControl::has_state(const std::string& state) const {
  return std::find(states.begin(), states.end(), state) != states.end();
}

std::vector<PageControl> read_page_controls(const std::string& page_text) {
  std::vector<PageControl> controls;
  const size_t heading = page_text.find(kListHeading);
  if (heading == std::string::npos) return controls;
  std::istringstream lines(page_text.substr(heading + kListHeading.size()));
  std::string line;
  while (std::getline(lines, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // After trailing carriage returns and spaces are trimmed, blank lines are skipped anywhere in
    // the list.
    if (line.empty()) continue;
    const auto control = read_line(line);
    if (!control) {
      // The list ends at the first line of another form (the image lines follow it).
      if (!controls.empty()) break;
      // Before the first control, lines of another form are skipped rather than ending the list.
      continue;
    }
    controls.push_back(*control);
  }
  return controls;
}

}  // namespace lumora
