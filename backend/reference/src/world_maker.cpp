/*
 * Runs one world generation in four stages, each opened by a call to `reached` that can stop it.
 * The photo is decoded, graded with the description's mood and wrapped in a PhotoSurround. The
 * panorama and thumbnail are rendered from that surround. The viewer scene is read, graded the
 * same way and built into a WorldBuild, which yields one `.spz` per detail level and then the
 * collider `.glb`. Each file is written atomically into `folder`, and its role is recorded in the
 * returned map.
 */
#include "world_maker.h"

#include "atomic_file.h"
#include "glb_writer.h"
#include "spz_writer.h"
#include "world_generator.h"
#include "world_mood.h"
#include "world_surround.h"

namespace lumora {
namespace {

struct Sizes {
  int photo_long_side;  // the photo as the surround samples it
  int panorama_width;
  int thumbnail_width;
};

// Test density uses smaller working sizes throughout, so a test run decodes, renders and
// thumbnails at a fraction of the full cost.
Sizes sizes_for(Density density) {
  return density == Density::Test ? Sizes{384, 512, 320} : Sizes{1024, 2048, 640};
}

// The thumbnail looks ahead with a wider view than the photo's, so it shows
// the world around the photo too.
constexpr double kThumbnailFovDegrees = 60.0;

// Copies the encoder's byte vector into a std::string, the form write_file_atomically is given
// here.
std::string as_string(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

std::optional<std::map<std::string, std::string>> make_world(const WorldRequest& request,
                                                             const std::filesystem::path& folder,
                                                             const StageReached& reached) {
  const Sizes sizes = sizes_for(request.density);
  const auto write = [&](const std::string& name, const std::string& bytes) {
    write_file_atomically(folder / name, bytes);
  };
  std::map<std::string, std::string> files;

  // A false from `reached` returns nothing at once; files written by earlier stages are left in
  // the folder.
  if (!reached(0.05, "读懂这张照片")) return std::nullopt;
  const Mood mood = mood_of(request.description);
  // The photo is decoded with its long side limited to the surround's sampling size, and graded
  // before the surround is built, so the panorama and thumbnail carry the mood too.
  Image photo = decode_photo(read_file(request.photo), sizes.photo_long_side).image;
  grade(photo, mood);
  const PhotoSurround surround(photo, studio_camera(photo.width, photo.height).focal_px);

  if (!reached(0.3, "补全镜头外的四周")) return std::nullopt;
  // Width:height of 2:1 for the panorama, 8:5 for the thumbnail (640 × 400 at full density).
  write(kWorldPanorama,
        encode_jpeg(render_panorama(surround, sizes.panorama_width, sizes.panorama_width / 2), 88));
  write(kWorldThumbnail,
        encode_jpeg(render_view(surround, sizes.thumbnail_width, sizes.thumbnail_width * 5 / 8,
                                kThumbnailFovDegrees),
                    85));
  files["pano"] = kWorldPanorama;
  files["thumbnail"] = kWorldThumbnail;

  if (!reached(0.55, "生长成三维世界")) return std::nullopt;
  std::vector<Splat> scene = splats_from_viewer_bytes(read_file(request.scene));
  grade(scene, mood);
  // value() throws when `request.model` is not a value world_size accepts, so a caller must pass
  // only checked models.
  const WorldBuild world = build_world(std::move(scene), world_size(request.model, request.density).value());
  // Each level is written as world_<level name>.spz, and the level name is also its role in the
  // map.
  for (const WorldLevel& level : world_levels(world.total(), request.density)) {
    const std::string name = "world_" + level.name + ".spz";
    write(name, as_string(write_spz(world_splats(world, surround, level.count))));
    files[level.name] = name;
  }

  if (!reached(0.85, "铺好地面与墙")) return std::nullopt;
  write(kWorldCollider, as_string(write_glb(world.collider)));
  files["collider"] = kWorldCollider;
  return files;
}

}  // namespace lumora
