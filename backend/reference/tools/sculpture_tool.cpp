// The prepared line sculptures' two image steps, around the sculpture worker
// that runs in Node between them:
//   lumora-sculpture views <scene.ksplat> <width> <height> <out.rgba>
//     the three captures of the scene, one after the other, RGBA bytes;
//   lumora-sculpture still <sculpture.json> <stroke-data> <height> <out.webp>
//     the still picture of the finished sculpture from its first viewpoint.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "ksplat_reader.h"
#include "line_still.h"
#include "splat_capture.h"

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const char* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(data, std::streamsize(size));
  if (!out) throw std::runtime_error("cannot write " + path);
}

int positive(const char* text) {
  const int value = std::stoi(text);
  if (value <= 0) throw std::runtime_error(std::string("not a positive size: ") + text);
  return value;
}

void views(char** argv) {
  const auto splats = lumora::read_ksplat(read_file(argv[0]));
  const auto images = lumora::capture_three_views(splats, positive(argv[1]), positive(argv[2]));
  std::string bytes;
  for (const auto& image : images) bytes.append(image.rgba.begin(), image.rgba.end());
  write_file(argv[3], bytes.data(), bytes.size());
}

void still(char** argv) {
  const auto text = read_file(argv[0]);
  const auto meta = nlohmann::json::parse(text.begin(), text.end());
  const auto& view = meta.at("views").at(0);
  lumora::LineSculptureInfo info;
  info.strokes = meta.at("strokes");
  info.points = meta.at("points");
  info.pos_scale = meta.at("posScale");
  info.line_width = meta.at("lineWidth");
  info.aspect = meta.at("width").get<double>() / meta.at("height").get<double>();
  info.eye = view.at("position").get<std::array<double, 3>>();
  info.fov_degrees = view.at("fov");
  const auto picture = lumora::draw_line_still(info, read_file(argv[1]), positive(argv[2]));
  const std::string webp = lumora::encode_webp_rgba(picture, 82.f);
  write_file(argv[3], webp.data(), webp.size());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string step = argc > 1 ? argv[1] : "";
  if (argc != 6 || (step != "views" && step != "still")) {
    std::fprintf(stderr,
                 "usage: lumora-sculpture views <scene.ksplat> <width> <height> <out.rgba>\n"
                 "       lumora-sculpture still <sculpture.json> <stroke-data> <height> <out.webp>\n");
    return 2;
  }
  try {
    (step == "views" ? views : still)(argv + 2);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumora-sculpture %s: %s\n", step.c_str(), e.what());
    return 1;
  }
  return 0;
}
