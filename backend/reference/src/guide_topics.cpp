/*
 * Holds the guide's static tables of page tabs, topics and FAQ answers, and matches them against a
 * question that has already been folded. Matching uses entry_with_longest_word and measures words
 * in bytes, so one Chinese character counts 3. Words such as "做3d" are lowercase, so unfolded "3D"
 * text would not match. Each table is a function-local static built on first use, and the returned
 * pointers stay valid for the rest of the program.
 */
#include "guide_topics.h"

#include "guide_text.h"

namespace lumora {

const std::vector<GuideTab>& guide_tabs() {
  static const std::vector<GuideTab> tabs = {
      {"home", "概览", {"概览", "首页", "主页"}},
      {"create", "创作", {"创作"}},
      {"studio", "工作室", {"工作室"}},
      {"enhance", "修图", {"修图页", "修图"}},
      {"gallery", "作品库", {"作品库", "我的作品"}},
  };
  return tabs;
}

// Exact, case-sensitive match on the id; an unknown id gives nullptr.
const GuideTab* tab_by_id(const std::string& id) {
  for (const auto& tab : guide_tabs()) {
    if (tab.id == id) return &tab;
  }
  return nullptr;
}

// "修图页" (9 bytes) beats "修图" (6 bytes) when both occur.
const GuideTab* tab_named_in(const std::string& folded) { return entry_with_longest_word(guide_tabs(), folded, &GuideTab::words); }

const GuideTopic* topic_in(const std::string& folded) {
  static const std::vector<GuideTopic> topics = {
      {{"上传", "传照片", "显影", "做成3d", "做3d", "生成3d", "变成3d", "重建", "新作品"},
       "create",
       {"选择照片", "上传", "选择图片", "照片"},
       "在「创作」页选一张照片上传，服务会把它显影成可以转动的 3D 场景。"},
      {{"算力", "服务地址", "后端地址", "本地显卡"},
       "create",
       {"算力", "服务地址"},
       "算力和服务地址在「创作」页设置，决定照片交给哪里显影。"},
      {{"导出视频", "导出", "视频"},
       "studio",
       {"导出"},
       "在「工作室」打开作品后，可以用运镜导出一段视频。"},
      {{"运镜", "镜头", "转动视角", "转视角"},
       "studio",
       {"运镜", "镜头"},
       "在「工作室」里拖动画面就能转动视角，也可以选预设运镜。"},
      {{"画质"}, "studio", {"画质"}, "画质菜单在「工作室」的画面上方，卡顿时选低一档会更流畅。"},
      {{"走进世界", "漫游", "世界"},
       "studio",
       {"走进世界", "世界"},
       "在「工作室」打开作品后，可以让它生长成能走进去的世界。"},
      {{"改图", "调色", "修图"},
       "enhance",
       {"修图提示词", "预设"},
       "在「修图」页用文字描述想要的效果，满意后可以重新显影成 3D。"},
      {{"以前的作品", "找作品", "收藏", "删除作品", "打开作品"},
       "gallery",
       {"打开", "收藏"},
       "做过的作品都在「作品库」里，可以打开、收藏或删除。"},
  };
  // Example: "怎么导出视频" matches "导出视频" (12 bytes) in the studio export entry before "视频" or "导出".
  return entry_with_longest_word(topics, folded, &GuideTopic::words);
}

const GuideFaq* faq_in(const std::string& folded) {
  static const std::vector<GuideFaq> faqs = {
      {{"什么样的照片", "照片效果最好", "拍什么", "适合做3d", "哪种照片"},
       "效果最好的照片：主体清楚、光线均匀、对焦准，前后景有层次（比如街道、房间、有纵深的风景）。"
       "尽量避免大面积纯色、强烈反光、玻璃和运动模糊。照片不要超过 20MB。"},
      {{"穿帮", "转太大", "背面", "看不到后面"},
       "一张照片只拍到了物体朝向镜头的一面，被挡住的部分和背面在照片里没有信息，只能推测补全。"
       "所以视角转得越大，越容易看到拉伸和空洞；在原拍摄方向附近小幅转动效果最好。"},
      {{"你能做什么", "你会什么", "能帮我什么", "怎么用"},
       "我可以解释页面上的报错并给出修复办法，带你去各个页面、标出要找的按钮，按你想要的风格写修图提示词，"
       "解决不了的问题可以帮你提交工单。"},
  };
  // Returns nullptr when no FAQ word occurs, so the caller must handle a question with no answer
  // here.
  return entry_with_longest_word(faqs, folded, &GuideFaq::words);
}

}  // namespace lumora
