// What the built-in guide knows about the product's pages: the tabs and what
// people call them, "how do I…" topics with the tab and controls that answer
// them, and short answers to common questions.
#pragma once

#include <string>
#include <vector>

namespace lumora {

struct GuideTab {
  std::string id;     // "create"
  std::string label;  // "创作"
  std::vector<std::string> words;
};

struct GuideTopic {
  std::vector<std::string> words;
  std::string tab;
  std::vector<std::string> controls;  // names (or parts of names) of the controls that do it
  std::string advice;
};

struct GuideFaq {
  std::vector<std::string> words;
  std::string answer;
};

const std::vector<GuideTab>& guide_tabs();
const GuideTab* tab_by_id(const std::string& id);
// The tab the folded text names, or nothing.
const GuideTab* tab_named_in(const std::string& folded);
const GuideTopic* topic_in(const std::string& folded);
const GuideFaq* faq_in(const std::string& folded);

}  // namespace lumora
