// The numbered control list that the page appends to its reading, headed
// "【可操作控件】", one control a line: "[c12] 按钮「保存」（不可用，在屏幕外）".
#pragma once

#include <string>
#include <vector>

namespace lumora {

struct PageControl {
  std::string ref;   // "c12", or "h2" for a heading
  std::string kind;  // 按钮, 链接, 标签, 标题, …
  std::string name;
  std::vector<std::string> states;  // 不可用, 当前页, 已选中, 在屏幕外

  bool is_heading() const { return ref.starts_with('h'); }
  bool has_state(const std::string& state) const;
};

std::vector<PageControl> read_page_controls(const std::string& page_text);

}  // namespace lumora
