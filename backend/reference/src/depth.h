// Single-image depth from geometric and atmospheric priors, refined by an
// edge-aware filter so that depth breaks follow the photo's edges.
#pragma once

#include <vector>

#include "image_io.h"

namespace lumora {

struct DepthSettings {
  double subject_depth = 2.2;  // metres, depth given to the central subject
  double relief = 1.5;         // natural-log depth range between nearest and farthest cue
  double min_depth = 0.6;
  double max_depth = 24.0;
};

// Depth in metres per pixel (row-major), all finite and positive.
std::vector<float> estimate_depth(const Image& image, const DepthSettings& settings);

// Depth in metres over a grid that covers a whole picture, often coarser than it.
struct DepthMap {
  int width = 0, height = 0;
  std::vector<float> metres;
};

// The depth the reconstruction would estimate for `image`, worked out on a
// copy no longer than `long_side` pixels.
DepthMap estimate_depth_map(const Image& image, int long_side, const DepthSettings& settings);

// The depth a photographer would focus on: the nearer part of the centre.
float subject_depth(const DepthMap& depth);

// Edge-aware smoothing of `values` guided by the colours of `guide`
// (domain-transform recursive filter). `spatial` is in pixels, `range` in
// colour units of 0..1.
void domain_transform_filter(std::vector<float>& values, const Image& guide,
                             double spatial, double range, int iterations);

}  // namespace lumora
