// The glass tiles' shaders (WebGL 1): one full-window triangle; the fragment
// shader draws each square as a rounded glass slab over its contact shadow.

export const GLASS_VERTEX = `
attribute vec2 aPos;
void main() { gl_Position = vec4(aPos, 0.0, 1.0); }
`;

export const GLASS_FRAGMENT = `
precision highp float;
uniform vec2 uRes;      // canvas size in device pixels
uniform float uDpr;     // device pixels per CSS pixel
uniform float uT;       // seconds since the intro started
uniform vec2 uPtr;      // pointer, -1..1
uniform vec4 uSq[4];    // centre (CSS px, y down), half size, rotation (rad)
uniform float uOp[4];   // opacity
const vec3 TINT = vec3(0.031, 0.482, 0.941);
const float BEZEL = 0.55;

float box(vec2 p, float h, float r) {
  vec2 q = abs(p) - vec2(h - r);
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

vec2 boxNormal(vec2 p, float h, float r) {
  vec2 e = vec2(0.35, 0.0);
  vec2 g = vec2(box(p + e.xy, h, r) - box(p - e.xy, h, r), box(p + e.yx, h, r) - box(p - e.yx, h, r));
  return length(g) > 0.0 ? normalize(g) : vec2(0.0, -1.0);
}

vec3 backdrop(vec2 px) {
  vec2 centre = 0.5 * uRes / uDpr;
  float d = clamp(length(px - centre) / length(centre), 0.0, 1.0);
  float bands = 0.012 * sin(px.x * 0.045 + px.y * 0.02);
  return mix(vec3(1.0), vec3(0.953, 0.961, 0.973), d) - bands;
}

vec2 rotate(vec2 v, float a) {
  float c = cos(a), s = sin(a);
  return vec2(c * v.x + s * v.y, -s * v.x + c * v.y);
}

vec4 over(vec4 src, vec4 dst) { return src + dst * (1.0 - src.a); }

void main() {
  vec2 px = vec2(gl_FragCoord.x, uRes.y - gl_FragCoord.y) / uDpr;
  float keyAngle = 2.35 + 0.35 * sin(uT * 0.5) + 0.25 * uPtr.x;
  vec2 key = vec2(cos(keyAngle), -sin(keyAngle)) + vec2(0.0, 0.2 * uPtr.y);
  key = normalize(key);
  vec3 light = normalize(vec3(key, 0.9));
  vec4 acc = vec4(0.0);
  for (int i = 0; i < 4; i++) {
    float op = uOp[i];
    if (op <= 0.002) continue;
    vec4 sq = uSq[i];
    float h = max(sq.z, 0.5);
    float r = h / 3.0;
    vec2 p = rotate(px - sq.xy, sq.w);

    // soft contact shadow, below and a little right of the slab
    vec2 ps = rotate(px - sq.xy - vec2(0.06, 0.2) * h, sq.w);
    float ds = box(ps, h * 0.96, r);
    float shadow = 0.16 * op * exp(-max(ds, 0.0) / (0.32 * h)) * smoothstep(-0.4 * h, 0.2 * h, ds);
    acc = over(vec4(0.0, 0.02, 0.05, 1.0) * shadow, acc);

    float d = box(p, h, r);
    float aa = clamp(0.5 - d * uDpr, 0.0, 1.0);
    if (aa <= 0.0) continue;
    vec2 n2 = rotate(boxNormal(p, h, r), -sq.w);
    float x = clamp(-d / (BEZEL * h), 0.0, 1.0);
    float height = pow(1.0 - pow(1.0 - x, 4.0), 0.25);
    float slope = min(pow(1.0 - x, 3.0) * pow(max(1.0 - pow(1.0 - x, 4.0), 1e-3), -0.75), 6.0);
    vec3 n = normalize(vec3(n2 * slope * 0.4, 1.0));

    // refraction of a downward ray, one index per channel for a faint spectral edge
    vec3 ray = vec3(0.0, 0.0, -1.0);
    float thick = h * (0.5 + 0.5 * height);
    vec3 refracted = vec3(
      backdrop(px + refract(ray, n, 1.0 / 1.49).xy * thick).r,
      backdrop(px + refract(ray, n, 1.0 / 1.51).xy * thick).g,
      backdrop(px + refract(ray, n, 1.0 / 1.54).xy * thick).b);

    // Beer-Lambert tint, deeper with opacity and thickness
    vec3 absorb = exp(-(1.0 - TINT) * (0.6 + 1.9 * op) * (0.35 + 0.65 * height));
    vec3 col = refracted * absorb;

    float diffuse = max(dot(n, light), 0.0);
    col *= 0.82 + 0.3 * diffuse;
    float edge = pow(1.0 - x, 6.0);
    col += edge * max(dot(n2, key), 0.0) * 0.75;                           // rim light
    col += edge * max(dot(n2, -key), 0.0) * 0.25 * vec3(0.6, 0.8, 1.0);  // counter-rim
    col += pow(1.0 - x, 3.0) * max(dot(n2, -key), 0.0) * 0.22 * TINT;     // light gathered in the far edge
    float fresnel = 0.04 + 0.96 * pow(1.0 - n.z, 5.0);
    col = mix(col, vec3(1.0), fresnel * 0.6);
    vec2 spot = p / h - vec2(-0.42, -0.46);
    col += 0.5 * exp(-dot(spot, spot) * 9.0);                              // specular spot
    float sweep = fract(uT / 6.25) * 4.0 - 2.0;
    float glint = smoothstep(0.16, 0.0, abs(dot(p / h, normalize(vec2(1.0, -0.6))) - sweep));
    col += 0.35 * glint;

    float alpha = mix(0.72, 0.94, op) * min(1.0, op / 0.36) * aa;
    acc = over(vec4(clamp(col, 0.0, 1.0) * alpha, alpha), acc);
  }
  gl_FragColor = acc;
}
`;
