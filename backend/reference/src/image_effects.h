// Neighbourhood effects of the photo editor (each reads pixels around the
// one it changes) and the canvas extension. All work in place on 8-bit RGB
// and are deterministic; grain takes its randomness from `seed`.
#pragma once

#include <cstdint>

#include "depth.h"
#include "image_io.h"

namespace lumora {

// A wide aperture's shallow depth of field: each pixel is blurred by its
// circle of confusion, which grows with how far its depth lies before or
// behind `focus` (metres), so the subject stays sharp and the background
// melts by distance. Sharp pixels do not bleed into the blur around them.
// `amount` 0..1 sets the widest blur, up to 2% of the picture's long side.
void blur_by_depth(Image& image, const DepthMap& depth, float focus, float amount);
// Edge-preserving smoothing of brightness noise and of colour blotches.
void reduce_noise(Image& image, float luminance, float colour);
// Local contrast at a large radius (mid-tones only).
void add_clarity(Image& image, float amount);
// Unsharp mask on brightness; `masking` keeps flat areas untouched.
void sharpen(Image& image, float amount, float radius, float masking);
// Red glow around bright areas, as film without an anti-halation layer gives.
void add_halation(Image& image, float amount);
// Darkens (negative) or lightens (positive) towards the corners.
void add_vignette(Image& image, float amount);
// Film grain: `size` sets the clump size, `roughness` mixes in finer noise.
void add_grain(Image& image, float amount, float size, float roughness, uint64_t seed);

// The canvas grown by `ratio` of its width and height on every side. The new
// border continues the picture from its edges (their colours stretched
// outwards and softened with distance), so nothing new is invented and
// nothing is black.
Image extend_canvas(const Image& image, double ratio);

}  // namespace lumora
