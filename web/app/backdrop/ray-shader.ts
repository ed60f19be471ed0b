// The backdrop's fragment shader (WebGL 1): frosted discs, a glass ribbon and
// slanted light bands over a soft gradient, with light flowing along the glass.

export const RAY_VERTEX = `
attribute vec2 aPos;
void main() { gl_Position = vec4(aPos, 0.0, 1.0); }
`;

export const RAY_FRAGMENT = `
precision highp float;
uniform vec2 R;       // canvas size in pixels
uniform float SS;     // samples per pixel: 4 or 1 (2 uses the first two offsets)
uniform float T;      // seconds since start
uniform vec2 P;       // smoothed pointer, -1..1
uniform vec3 BG;      // page background
uniform float DARK;   // 1 in the dark theme
uniform float FLOW;   // flow strength

const float TAU = 6.2831853;
float px;             // one pixel in scene units
float A;              // aspect

float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }

vec3 spectrum(float t) { return 0.5 + 0.5 * cos(TAU * (t + vec3(0.0, 0.33, 0.67))); }

// Light running around a circle with centre c: band intensity and colour.
vec4 flow(vec2 p, vec2 c, float speed, float phase) {
  vec2 d = p - c;
  float a = atan(d.y, d.x);
  float run = fract(0.32 * a - speed * T + phase);
  float band = smoothstep(0.0, 0.1, run) * smoothstep(0.42, 0.1, run)
             + 0.5 * smoothstep(0.55, 0.65, run) * smoothstep(0.85, 0.72, run);
  vec3 col = spectrum(0.05 * T + 0.35 * a + phase);
  col = mix(col, mix(col, vec3(0.95, 0.78, 0.45), 0.5), DARK);
  return vec4(col, band);
}

vec3 applyFlow(vec3 base, vec4 f, float amount) {
  float strength = clamp(f.a * amount * FLOW, 0.0, 1.0);
  vec3 lit = base + f.rgb * strength * 1.3;
  vec3 tinted = mix(base, f.rgb * 0.85 + 0.08, 0.85 * strength);
  return mix(tinted, lit, DARK);
}

float blinds(vec2 p) {
  float u = dot(p, normalize(vec2(1.0, -0.58))) * 4.2 + 0.03 * T;
  return smoothstep(0.05, 0.95, 0.5 + 0.5 * sin(TAU * u)) * (0.55 + 0.45 * sin(1.3 * u + 1.3))
       * smoothstep(-0.1, 0.6, p.y + 0.25 * p.x);
}

vec3 background(vec2 p) {
  vec3 lightA = vec3(0.955, 0.952, 0.94), lightB = vec3(0.87, 0.90, 0.94);
  vec3 darkA = vec3(0.035, 0.032, 0.028), darkB = vec3(0.085, 0.07, 0.05);
  float m = smoothstep(-0.2, 1.2, 0.8 * p.x / A + 0.5 * (1.0 - p.y));
  vec3 col = mix(mix(lightA, lightB, m), mix(darkA, darkB, m), DARK);
  col *= 1.0 - 0.035 * blinds(p) * (1.0 - 0.4 * DARK);
  vec2 g = p - vec2(0.62 * A, 0.35);
  col += DARK * vec3(0.09, 0.065, 0.03) * exp(-3.0 * dot(g, g));
  return col;
}

vec3 disc(vec3 behind, vec2 p, vec2 c, float r, vec3 tint, float frost) {
  vec2 d = p - c;
  float dist = length(d) - r;
  float shadowDist = max(length(p - c - vec2(0.025, -0.035)) - r, 0.0);
  vec3 col = behind * (1.0 - 0.16 * exp(-18.0 * shadowDist) * step(0.0, dist));
  if (dist > 2.0 * px) return col;
  vec3 inside = mix(behind, tint, frost) * (0.92 + 0.12 * blinds(p));
  vec2 q = (p - c) / r;
  inside *= mix(1.08, 0.8, clamp(0.5 + 0.35 * (q.x - q.y), 0.0, 1.0));
  inside += (hash(floor(p / px)) - 0.5) * 0.03;
  inside *= mix(0.82, 1.0, smoothstep(0.0, 0.03, -dist));
  vec2 n = normalize(d + 1e-6);
  float facing = 0.6 + 0.4 * max(dot(n, normalize(vec2(-0.6, 0.8))), 0.0);
  inside += mix(0.55, 0.45, DARK) * facing * exp(-pow(dist / (1.2 * px), 2.0));
  float rimWeight = max(exp(-abs(dist) / (2.0 * px)), 0.35 * smoothstep(-14.0 * px, 0.0, dist));
  inside = applyFlow(inside, flow(p, c, 0.045, c.x), rimWeight);
  return mix(inside, col, smoothstep(-px, px, dist));
}

vec2 discA() { return vec2(0.80 * A + 0.015 * sin(0.06 * T), 0.88 + 0.012 * sin(0.05 * T)) + P * vec2(-0.01, 0.006); }
vec2 discB() { return vec2(0.16 * A + 0.012 * sin(0.05 * T + 1.0), 0.1 + 0.015 * sin(0.07 * T)) + P * vec2(-0.01, 0.006); }

vec3 layers(vec2 p) {
  vec3 col = background(p);
  col = disc(col, p, discA(), 0.5, mix(vec3(0.42, 0.52, 0.76), vec3(0.72, 0.58, 0.34), DARK), 0.72);
  col = disc(col, p, discB(), 0.62, mix(vec3(0.64, 0.80, 0.76), vec3(0.16, 0.135, 0.10), DARK), mix(0.62, 0.7, DARK));
  return col;
}

vec3 scene(vec2 p) {
  vec2 c = vec2(1.18 * A + 0.03 * sin(0.04 * T), -0.52) + P * vec2(-0.018, 0.01);
  float radius = 1.42 + 0.02 * sin(0.05 * T);
  float d = length(p - c) - radius;
  vec3 col;
  if (d < 0.0) {
    vec2 toward = normalize(c - p) * (0.022 + 0.05 * exp(9.0 * d));
    col = vec3(layers(p + toward * 1.04).r, layers(p + toward).g, layers(p + toward * 0.96).b);
    col = col * mix(1.03, 1.08, DARK) + mix(0.015, 0.01, DARK);
  } else {
    col = layers(p);
  }
  vec3 rim = mix(vec3(0.96, 0.98, 1.0), vec3(0.93, 0.80, 0.52), DARK);
  col = mix(col, rim, 0.75 * exp(-pow(d / (1.1 * px), 2.0)));
  col += 0.06 * exp(-90.0 * abs(d));
  col = applyFlow(col, flow(p, c, 0.03, 0.2), exp(-abs(d) / (3.0 * px)));
  return col;
}

void main() {
  px = 1.0 / R.y;
  A = R.x / R.y;
  vec2 base = gl_FragCoord.xy;
  vec3 col = vec3(0.0);
  if (SS > 3.5) {
    col += scene((base + vec2(0.125, 0.375)) * px);
    col += scene((base + vec2(-0.375, 0.125)) * px);
    col += scene((base + vec2(-0.125, -0.375)) * px);
    col += scene((base + vec2(0.375, -0.125)) * px);
    col *= 0.25;
  } else if (SS > 1.5) {
    col += scene((base + vec2(0.125, 0.375)) * px);
    col += scene((base + vec2(-0.125, -0.375)) * px);
    col *= 0.5;
  } else {
    col = scene(base * px);
  }
  float h = base.x / R.x;
  col = mix(col, BG, 0.3 * smoothstep(0.34, 0.1, abs(h - 0.5)));
  col += (hash(base + fract(T)) - 0.5) / 255.0;
  gl_FragColor = vec4(col, 1.0);
}
`;
