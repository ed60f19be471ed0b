// Gaussian splats of a reconstructed scene, in the reconstruction's camera
// frame: x right, y down, z forward, in metres.
#pragma once

#include <cstdint>
#include <vector>

#include "image_io.h"

namespace lumora {

struct Splat {
  float position[3];
  float scale[3];        // standard deviations along the local axes (metres)
  float rotation[4];     // unit quaternion w, x, y, z
  uint8_t color[3];      // sRGB of the photo
  float opacity;         // 0..1
  bool in_preview;       // kept by the light preview
};

struct Camera {
  double focal_px;  // focal length in pixels of the working image
  double cx, cy;    // principal point (image centre)
};

// The studio shows the photo's viewpoint with a 50° vertical field of view;
// the scene is built for that camera so the home view reproduces the photo.
constexpr double kStudioVerticalFovDegrees = 50.0;
Camera studio_camera(int width, int height);

// One splat per pixel at its depth, plus a second layer behind depth breaks
// (the farther neighbour's surface continued behind the nearer edge).
std::vector<Splat> emit_splats(const Image& image, const std::vector<float>& depth,
                               const Camera& camera);

}  // namespace lumora
