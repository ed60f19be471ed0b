/*
 * Parses a PLY header into elements that hold a byte offset for each property, finds the vertex
 * records in the binary body and turns each record into a Splat. read_gaussian_ply depends on
 * parse_header's data_start and strides to skip earlier elements and to bounds-check the vertex
 * block before any record is read. Logit opacities, log scales and unnormalised quaternions are
 * converted on the way, so callers get opacity in 0..1, linear scales and unit rotations.
 */
#include "ply_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>

#include "scene_files.h"

namespace lumora {
namespace {

// Where one scalar property sits inside its element's fixed-size record: its type name and its
// byte offset from the record's start.
struct Property {
  std::string type;
  size_t offset;
};

struct Element {
  std::string name;
  size_t count = 0;
  size_t stride = 0;
  std::map<std::string, Property> properties;
};

size_t type_size(const std::string& type) {
  static const std::map<std::string, size_t> sizes = {
      {"char", 1},   {"uchar", 1},  {"int8", 1},    {"uint8", 1},   {"short", 2},
      {"ushort", 2}, {"int16", 2},  {"uint16", 2},  {"int", 4},     {"uint", 4},
      {"int32", 4},  {"uint32", 4}, {"float", 4},   {"float32", 4}, {"double", 8},
      {"float64", 8}};
  const auto it = sizes.find(type);
  // An unknown type name throws here, so every property that is stored has a type in this table.
  if (it == sizes.end()) throw PlyError("unsupported PLY property type " + type);
  return it->second;
}

struct Header {
  std::vector<Element> elements;
  size_t data_start = 0;
};

Header parse_header(const std::string& bytes) {
  const size_t end = bytes.find("end_header\n");
  if (!bytes.starts_with("ply\n") || end == std::string::npos) throw PlyError("not a PLY file");
  Header header;
  // Binary records begin right after the newline that ends the end_header line.
  header.data_start = end + std::strlen("end_header\n");
  std::istringstream lines(bytes.substr(0, end));
  std::string line;
  bool binary_le = false;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "format") {
      std::string format;
      words >> format;
      // The last format line decides; any other format leaves the flag false, and the file is
      // rejected after the loop.
      binary_le = format == "binary_little_endian";
    } else if (word == "element") {
      Element element;
      words >> element.name >> element.count;
      header.elements.push_back(element);
    } else if (word == "property") {
      if (header.elements.empty()) throw PlyError("PLY property outside an element");
      std::string type, name;
      words >> type >> name;
      if (type == "list") throw PlyError("PLY list properties are not supported");
      Element& element = header.elements.back();
      // Offsets follow declaration order: for float x, float y, uchar red the offsets are 0, 4 and
      // 8, and the stride ends at 9.
      element.properties[name] = {type, element.stride};
      element.stride += type_size(type);
    }
  }
  if (!binary_le) throw PlyError("only binary little-endian PLY files are supported");
  return header;
}

double value_at(const char* record, const Property& p) {
  const auto get = [record, &p]<typename T>(T) {
    T v;
    std::memcpy(&v, record + p.offset, sizeof v);
    return static_cast<double>(v);
  };
  if (p.type == "float" || p.type == "float32") return get(float{});
  if (p.type == "double" || p.type == "float64") return get(double{});
  if (p.type == "uchar" || p.type == "uint8") return get(uint8_t{});
  if (p.type == "char" || p.type == "int8") return get(int8_t{});
  if (p.type == "short" || p.type == "int16") return get(int16_t{});
  if (p.type == "ushort" || p.type == "uint16") return get(uint16_t{});
  if (p.type == "int" || p.type == "int32") return get(int32_t{});
  // Only uint and uint32 reach this line, since parse_header rejects every type that type_size
  // does not know.
  return get(uint32_t{});
}

const Property& require(const Element& vertex, const std::string& name) {
  const auto it = vertex.properties.find(name);
  if (it == vertex.properties.end()) throw PlyError("PLY vertex has no property " + name);
  return it->second;
}

uint8_t colour_byte(double sh_dc) {
  // Maps the zeroth-order coefficient to a byte: a coefficient of 0 gives 0.5 × 255 = 127.5, which
  // rounds to 128; results outside 0..255 are clamped.
  return static_cast<uint8_t>(std::clamp(std::lround((0.5 + kShC0 * sh_dc) * 255.0), 0L, 255L));
}

}  // namespace

std::vector<Splat> read_gaussian_ply(const std::string& bytes) {
  const Header header = parse_header(bytes);
  size_t offset = header.data_start;
  const Element* vertex = nullptr;
  for (const Element& e : header.elements) {
    if (e.name == "vertex") {
      vertex = &e;
      break;
    }
    // Elements declared before the vertices are skipped by their whole byte size, count times
    // stride.
    offset += e.count * e.stride;
  }
  if (!vertex) throw PlyError("PLY file has no vertex element");
  // Dividing the remaining bytes by the stride, instead of multiplying count by stride, keeps a
  // huge declared count from wrapping around.
  if (offset > bytes.size() || (bytes.size() - offset) / vertex->stride < vertex->count) {
    throw PlyError("PLY file is shorter than its header says");
  }
  const char* names[] = {"x",       "y",       "z",       "f_dc_0", "f_dc_1",
                         "f_dc_2",  "opacity", "scale_0", "scale_1", "scale_2",
                         "rot_0",   "rot_1",   "rot_2",   "rot_3"};
  std::vector<const Property*> props;
  // All fourteen properties are required; a missing one throws before any record is read, and
  // props keeps the order of names for v[].
  for (const char* name : names) props.push_back(&require(*vertex, name));

  std::vector<Splat> splats(vertex->count);
  for (size_t i = 0; i < vertex->count; ++i) {
    const char* record = bytes.data() + offset + i * vertex->stride;
    double v[14];
    for (size_t k = 0; k < 14; ++k) v[k] = value_at(record, *props[k]);
    Splat& s = splats[i];
    for (int a = 0; a < 3; ++a) {
      s.position[a] = static_cast<float>(v[a]);
      s.color[a] = colour_byte(v[3 + a]);
      s.scale[a] = static_cast<float>(std::exp(v[7 + a]));
    }
    // Opacity is stored as a logit, so the sigmoid turns 0 into 0.5; the scales above are stored
    // as logs, so 0 becomes 1.
    s.opacity = static_cast<float>(1.0 / (1.0 + std::exp(-v[6])));
    const double norm = std::sqrt(v[10] * v[10] + v[11] * v[11] + v[12] * v[12] + v[13] * v[13]);
    // A zero quaternion becomes the identity (1, 0, 0, 0), because a == 0 converts to 1 only for
    // w.
    for (int a = 0; a < 4; ++a) s.rotation[a] = norm > 0 ? static_cast<float>(v[10 + a] / norm) : a == 0;
    s.in_preview = false;
  }
  return splats;
}

}  // namespace lumora
