// Test scenes: a synthetic photo and the flat `.splat` scene a reconstruction
// of it would give when every pixel sits on a plane in front of the camera
// (camera frame: x right, y down, z forward; 32 bytes per splat).

export interface Photo {
  width: number;
  height: number;
  /** RGBA, row-major from the top-left. */
  rgba: Uint8Array;
}

/** A smooth, asymmetric test picture: gradients, a bright disc upper-left, a dark bar lower-right. */
export function syntheticPhoto(width: number, height: number): Photo {
  const rgba = new Uint8Array(width * height * 4);
  for (let v = 0; v < height; v++) {
    for (let u = 0; u < width; u++) {
      const x = u / (width - 1);
      const y = v / (height - 1);
      let r = 40 + 180 * x;
      let g = 60 + 150 * y;
      let b = 200 - 120 * x * y;
      if ((x - 0.28) ** 2 + ((y - 0.3) * 0.67) ** 2 < 0.012) [r, g, b] = [245, 225, 120];
      if (x > 0.6 && x < 0.9 && y > 0.68 && y < 0.8) [r, g, b] = [30, 24, 60];
      const i = (v * width + u) * 4;
      rgba.set([r, g, b, 255], i);
    }
  }
  return { width, height, rgba };
}

/**
 * One opaque splat per pixel on the plane z = depth, filling a camera with the
 * given vertical field of view and the photo's aspect ratio.
 */
export function splatFromPhoto({ width, height, rgba }: Photo, depth = 2, fovDeg = 50): Uint8Array {
  const halfH = Math.tan((fovDeg * Math.PI) / 360) * depth;
  const halfW = (halfH * width) / height;
  const pixel = (2 * halfH) / height;
  const out = new Uint8Array(width * height * 32);
  const view = new DataView(out.buffer);
  for (let v = 0; v < height; v++) {
    for (let u = 0; u < width; u++) {
      const n = v * width + u;
      const o = n * 32;
      view.setFloat32(o, ((u + 0.5) / width) * 2 * halfW - halfW, true);
      view.setFloat32(o + 4, ((v + 0.5) / height) * 2 * halfH - halfH, true);
      view.setFloat32(o + 8, depth, true);
      view.setFloat32(o + 12, pixel * 0.55, true);
      view.setFloat32(o + 16, pixel * 0.55, true);
      view.setFloat32(o + 20, pixel * 0.05, true);
      out.set(rgba.subarray(n * 4, n * 4 + 4), o + 24);
      out.set([255, 128, 128, 128], o + 28);
    }
  }
  return out;
}
