/*
 * Reads and writes per-window geometry in one JSON file shared by all window labels. Loading turns
 * any damage into nullopt; saving rereads the file, replaces only this label's entry and renames a
 * temporary file into place.
 */
#include "window_state.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <system_error>

namespace lumora {
namespace {

using nlohmann::json;

json read_json(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return json::object();
  // Parsing without exceptions yields a discarded value for corrupt input, which fails is_object,
  // so corruption reads as an empty document.
  json doc = json::parse(in, nullptr, /*allow_exceptions=*/false);
  return doc.is_object() ? doc : json::object();
}

json to_json(const WindowState& s) {
  return {{"width", s.width},   {"height", s.height},         {"x", s.x},
          {"y", s.y},           {"prev_x", s.prev_x},         {"prev_y", s.prev_y},
          {"maximized", s.maximized}, {"visible", s.visible}, {"decorated", s.decorated},
          {"fullscreen", s.fullscreen}};
}

}  // namespace

std::optional<WindowState> load_window_state(const std::filesystem::path& file,
                                             const std::string& label) {
  const json doc = read_json(file);
  const auto entry = doc.find(label);
  if (entry == doc.end() || !entry->is_object()) return std::nullopt;
  try {
    WindowState s;
    // The four geometry fields are required: at() throws when one is absent and get() throws on a
    // non-number, both caught below; the other fields fall back to defaults.
    s.width = entry->at("width").get<std::int32_t>();
    s.height = entry->at("height").get<std::int32_t>();
    s.x = entry->at("x").get<std::int32_t>();
    s.y = entry->at("y").get<std::int32_t>();
    // An entry without prev_x/prev_y takes its saved position as the windowed position.
    s.prev_x = entry->value("prev_x", s.x);
    s.prev_y = entry->value("prev_y", s.y);
    s.maximized = entry->value("maximized", false);
    s.visible = entry->value("visible", true);
    s.decorated = entry->value("decorated", false);
    s.fullscreen = entry->value("fullscreen", false);
    if (s.width <= 0 || s.height <= 0) return std::nullopt;
    return s;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

bool save_window_state(const std::filesystem::path& file, const std::string& label,
                       const WindowState& state) {
  json doc = read_json(file);
  doc[label] = to_json(state);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const auto temp = std::filesystem::path(file).concat(".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    // The stream is flushed and closed at the end of this block, before the rename below.
    if (!(out << doc.dump(2))) return false;
  }
  // A failed rename leaves the ".tmp" file behind and the old file untouched.
  std::filesystem::rename(temp, file, ec);
  return !ec;
}

}  // namespace lumora
