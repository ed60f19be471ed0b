// The photo continued around the viewer: a colour for every direction seen
// from the photo's camera. Inside the photo's frame it is the photo; beyond
// its side edges the photo is mirrored and smeared more and more along the
// rows, so that directly behind the viewer both sides meet in the same row
// averages; above and below the frame the edge rows are stretched and
// smeared toward their average. Directions are in the reconstruction's frame
// (x right, y down, z forward).
#pragma once

#include <array>
#include <vector>

#include "image_io.h"

namespace lumora {

using Rgb = std::array<float, 3>;  // 0..255

class PhotoSurround {
 public:
  // `image` is the photo as the scene was built from it; `focal_px` its focal
  // length in pixels for the studio camera.
  PhotoSurround(const Image& image, double focal_px);

  Rgb colour(double x, double y, double z) const;
  // Half the photo's horizontal field of view, in radians.
  double half_width_angle() const { return half_width_; }

 private:
  Rgb sample(double u, double v, double level) const;
  Rgb sample_level(int level, double u, double v) const;

  // Row-smeared copies: level k holds the photo at width W / 2^k, full height.
  std::vector<Image> levels_;
  double focal_;
  double half_width_;
};

// Pixels of a view from the origin through `surround`: an equirectangular
// panorama (yaw 0 at the centre column), or a perspective view straight ahead.
Image render_panorama(const PhotoSurround& surround, int width, int height);
Image render_view(const PhotoSurround& surround, int width, int height,
                  double vertical_fov_degrees);

}  // namespace lumora
