// Develops the landing page's demonstration photographs into /scene/: for each
// scene of the sources file its splat files and posters, then
// scene-manifest.json and the credits. Usage:
//   lumora-scene-builder <scene-sources.json> <full|test> <out-dir>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "showcase_scene.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json read_json(const fs::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return json::parse(in);
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string credits(const json& scenes) {
  std::string text =
      "Lumora demonstration scenes: photographs and their licences\n"
      "Each scene is developed from one photograph shipped by a Debian package;\n"
      "the package's copyright file names the author and licence of each file.\n\n";
  for (const json& s : scenes) {
    text += s.at("id").get<std::string>() + "\n";
    text += "  photograph: " + s.at("title").get<std::string>() + " (" + s.at("photo").get<std::string>() + ")\n";
    text += "  package:    " + s.at("package").get<std::string>() + "\n";
    text += "  author:     " + s.at("author").get<std::string>() + "\n";
    text += "  licence:    " + s.at("licence").get<std::string>() + "\n\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: lumora-scene-builder <scene-sources.json> <full|test> <out-dir>\n");
    return 2;
  }
  const std::string density_name = argv[2];
  if (density_name != "full" && density_name != "test") {
    std::fprintf(stderr, "scene builder: density must be full or test, not %s\n", argv[2]);
    return 2;
  }
  const auto density = density_name == "test" ? lumora::Density::Test : lumora::Density::Full;
  const fs::path out_dir = argv[3];
  std::string current = "the sources file";
  try {
    const json sources = read_json(argv[1]);
    fs::create_directories(out_dir);
    json manifest = {{"density", density_name}, {"scenes", json::object()}};
    for (const json& s : sources.at("scenes")) {
      current = "scene " + s.at("id").get<std::string>();
      const lumora::ShowcaseSource source{s.at("id"), s.at("photo").get<std::string>()};
      manifest["scenes"][source.id] = lumora::build_showcase_scene(source, density, out_dir);
    }
    current = "the manifest";
    write_text(out_dir / "scene-manifest.json", manifest.dump(2) + "\n");
    write_text(out_dir / "CREDITS.txt", credits(sources.at("scenes")));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scene builder: %s: %s\n", current.c_str(), e.what());
    return 1;
  }
  return 0;
}
