// Draws ziv from the current parameter values onto a 2D canvas, in the
// figure's design space (its canvas size), anchored at the bottom centre.
import type { Figure, Prop, Shape } from './figure-file';

type Ctx = CanvasRenderingContext2D;
type Values = Record<string, number>;

const BODY = 'M95 80 C147 80 174 120 174 166 C174 216 139 244 95 244 C51 244 16 216 16 166 C16 120 43 80 95 80 Z';
const TAIL = 'M132 226 C178 220 186 170 170 128 L160 132 C170 170 162 200 124 206 Z';
const FLUKE = 'M165 132 C148 126 140 110 144 98 C154 106 160 112 166 120 C170 108 178 100 190 98 C188 112 182 126 165 132 Z';
const paths = new Map<string, Path2D>();

function path(d: string): Path2D {
  let p = paths.get(d);
  if (!p) paths.set(d, (p = new Path2D(d)));
  return p;
}

function ellipse(ctx: Ctx, x: number, y: number, rx: number, ry: number, rotation = 0): void {
  ctx.beginPath();
  ctx.ellipse(x, y, Math.max(0.1, rx), Math.max(0.1, ry), rotation, 0, Math.PI * 2);
}

function drawShape(ctx: Ctx, s: Shape): void {
  ctx.save();
  if (s.rotate) {
    const cx = (s.x ?? 0) + (s.w ?? 0) / 2;
    const cy = (s.y ?? 0) + (s.h ?? 0) / 2;
    ctx.translate(cx, cy);
    ctx.rotate((s.rotate * Math.PI) / 180);
    ctx.translate(-cx, -cy);
  }
  let shape: Path2D | null = null;
  if (s.shape === 'circle') ellipse(ctx, s.x ?? 0, s.y ?? 0, s.r ?? 0, s.r ?? 0);
  else if (s.shape === 'ellipse') ellipse(ctx, s.x ?? 0, s.y ?? 0, s.rx ?? 0, s.ry ?? 0);
  else if (s.shape === 'rect') {
    ctx.beginPath();
    ctx.roundRect(s.x ?? 0, s.y ?? 0, s.w ?? 0, s.h ?? 0, s.r ?? 0);
  } else if (s.shape === 'path' && s.d) shape = path(s.d);
  else if (s.shape === 'text') {
    ctx.font = `700 ${s.size ?? 14}px system-ui, sans-serif`;
    ctx.fillStyle = s.fill ?? '#000';
    ctx.fillText(s.text ?? '', s.x ?? 0, s.y ?? 0);
    ctx.restore();
    return;
  }
  if (s.fill) {
    ctx.fillStyle = s.fill;
    if (shape) ctx.fill(shape);
    else ctx.fill();
  }
  if (s.stroke) {
    ctx.strokeStyle = s.stroke;
    ctx.lineWidth = s.width ?? 1.5;
    ctx.lineCap = 'round';
    if (shape) ctx.stroke(shape);
    else ctx.stroke();
  }
  ctx.restore();
}

/** Props whose parameter is non-zero; a negative value mirrors the prop. */
function drawProps(ctx: Ctx, figure: Figure, v: Values, anchor: Prop['anchor']): void {
  for (const [id, prop] of Object.entries(figure.props)) {
    const value = v[id] ?? 0;
    if (prop.anchor !== anchor || Math.abs(value) < 0.01) continue;
    ctx.save();
    ctx.globalAlpha *= Math.min(1, prop.spin ? 1 : Math.abs(value));
    if (prop.spin) {
      ctx.translate(prop.spin.x, prop.spin.y);
      ctx.rotate((value * Math.PI) / 180);
      ctx.translate(-prop.spin.x, -prop.spin.y);
    } else if (value < 0) {
      ctx.translate(figure.canvas.width, 0);
      ctx.scale(-1, 1);
    }
    for (const shape of prop.shapes) drawShape(ctx, shape);
    ctx.restore();
  }
}

function drawFin(ctx: Ctx, figure: Figure, v: Values, side: -1 | 1): void {
  const c = figure.palette;
  const lift = v[side < 0 ? 'ParamFinL' : 'ParamFinR'] ?? 0;
  const pivotX = side < 0 ? 30 : 160;
  ctx.save();
  ctx.translate(pivotX, 186);
  ctx.rotate(side * (0.45 - lift * 0.9));
  ellipse(ctx, side * 14, 4, 17, 8.5);
  ctx.fillStyle = c.bodyShade;
  ctx.fill();
  ctx.strokeStyle = c.outline;
  ctx.lineWidth = 2;
  ctx.stroke();
  ctx.restore();
  drawProps(ctx, figure, v, side < 0 ? 'finL' : 'finR');
}

function drawSpout(ctx: Ctx, figure: Figure, v: Values): void {
  const height = v.ParamSpout * 26;
  if (height < 1) return;
  const c = figure.palette.spout;
  ctx.save();
  ctx.strokeStyle = c;
  ctx.fillStyle = c;
  ctx.lineWidth = 4;
  ctx.lineCap = 'round';
  ctx.beginPath();
  ctx.moveTo(95, 82);
  ctx.lineTo(95, 80 - height);
  ctx.stroke();
  for (const side of [-1, 1]) {
    ctx.beginPath();
    ctx.moveTo(95, 80 - height);
    ctx.quadraticCurveTo(95 + side * 10, 76 - height * 1.3, 95 + side * 18, 82 - height * 0.6);
    ctx.stroke();
    ellipse(ctx, 95 + side * 19, 85 - height * 0.6, 3, 4);
    ctx.fill();
  }
  ctx.restore();
}

function drawEye(ctx: Ctx, figure: Figure, v: Values, x: number, y: number, open: number): void {
  const c = figure.palette;
  if (v.ParamEyeStar > 0.5) return drawShapeStar(ctx, x, y, 11, c.star);
  if (v.ParamEyeHeart > 0.5) return drawHeart(ctx, x, y, 9, c.heart);
  ctx.strokeStyle = c.eye;
  ctx.lineWidth = 2.6;
  ctx.lineCap = 'round';
  if (v.ParamEyeSpiral > 0.5) {
    ctx.beginPath();
    for (let a = 0; a < 4 * Math.PI; a += 0.3) ctx.lineTo(x + Math.cos(a) * a * 0.85, y + Math.sin(a) * a * 0.85);
    ctx.stroke();
    return;
  }
  if (v.ParamEyeSmile > 0.5 || open < 0.15) {
    // closed: a smiling arc, or a resting line while blinking
    ctx.beginPath();
    if (v.ParamEyeSmile > 0.5) ctx.arc(x, y + 4, 8, Math.PI * 1.15, Math.PI * 1.85);
    else ctx.arc(x, y - 4, 8, Math.PI * 0.2, Math.PI * 0.8);
    ctx.stroke();
    return;
  }
  ellipse(ctx, x, y, 8.5, 11 * open);
  ctx.fillStyle = c.eye;
  ctx.fill();
  const px = x + v.ParamEyeBallX * 2.6;
  const py = y - v.ParamEyeBallY * 2.6;
  ctx.fillStyle = c.shine;
  ellipse(ctx, px + 2.5, py - 4 * open, 3.2, 3.6 * open);
  ctx.fill();
  ellipse(ctx, px - 2.8, py + 4 * open, 1.5, 1.5 * open);
  ctx.fill();
}

function drawShapeStar(ctx: Ctx, x: number, y: number, r: number, fill: string): void {
  ctx.beginPath();
  for (let k = 0; k < 10; k += 1) {
    const a = -Math.PI / 2 + (k * Math.PI) / 5;
    const rad = k % 2 === 0 ? r : r * 0.45;
    ctx.lineTo(x + rad * Math.cos(a), y + rad * Math.sin(a));
  }
  ctx.closePath();
  ctx.fillStyle = fill;
  ctx.fill();
}

function drawHeart(ctx: Ctx, x: number, y: number, s: number, fill: string): void {
  ctx.beginPath();
  ctx.moveTo(x, y + s * 0.9);
  ctx.bezierCurveTo(x - s * 1.4, y, x - s * 0.8, y - s * 0.9, x, y - s * 0.3);
  ctx.bezierCurveTo(x + s * 0.8, y - s * 0.9, x + s * 1.4, y, x, y + s * 0.9);
  ctx.fillStyle = fill;
  ctx.fill();
}

function drawMouth(ctx: Ctx, figure: Figure, v: Values, x: number, y: number): void {
  const c = figure.palette;
  const open = v.ParamMouthOpenY;
  const form = v.ParamMouthForm;
  ctx.strokeStyle = c.mouth;
  ctx.lineWidth = 2.4;
  ctx.lineCap = 'round';
  if (open < 0.08) {
    ctx.beginPath();
    ctx.moveTo(x - 9, y);
    ctx.quadraticCurveTo(x, y + 9 * form, x + 9, y);
    ctx.stroke();
  } else {
    const depth = 3 + 13 * open;
    ctx.beginPath();
    ctx.moveTo(x - 9, y - 1);
    ctx.quadraticCurveTo(x, y + 2 * form - 1, x + 9, y - 1);
    ctx.quadraticCurveTo(x + 8, y + depth, x, y + depth);
    ctx.quadraticCurveTo(x - 8, y + depth, x - 9, y - 1);
    ctx.fillStyle = c.mouth;
    ctx.fill();
    ellipse(ctx, x, y + depth - 2.5, 5, Math.min(3, depth / 3));
    ctx.fillStyle = c.tongue;
    ctx.fill();
  }
  if (v.ParamTongue > 0.3) {
    ellipse(ctx, x + 3, y + 5, 4.5, 5 * v.ParamTongue);
    ctx.fillStyle = c.tongue;
    ctx.fill();
  }
  if (v.ParamDrool > 0.3) {
    ellipse(ctx, x + 9, y + 7, 2.5, 5 * v.ParamDrool);
    ctx.fillStyle = c.tear;
    ctx.fill();
  }
}

function drawBrows(ctx: Ctx, figure: Figure, v: Values, fx: number, fy: number): void {
  const tilt = v.ParamBrowAngry * 5 - v.ParamBrowSad * 5;
  if (Math.abs(tilt) < 0.5) return;
  ctx.strokeStyle = figure.palette.outline;
  ctx.lineWidth = 2.4;
  ctx.lineCap = 'round';
  for (const side of [-1, 1]) {
    const x = 95 + side * 29 + fx;
    ctx.beginPath();
    ctx.moveTo(x - side * 8, 131 + fy + tilt);
    ctx.lineTo(x + side * 8, 131 + fy - tilt);
    ctx.stroke();
  }
}

function drawFace(ctx: Ctx, figure: Figure, v: Values): void {
  const c = figure.palette;
  const fx = (v.ParamAngleX / 30) * 10;
  const fy = (-v.ParamAngleY / 30) * 6;
  const blush = 0.3 + 0.55 * v.ParamCheek;
  ctx.save();
  ctx.globalAlpha = blush;
  ctx.fillStyle = c.cheek;
  ellipse(ctx, 50 + fx, 172 + fy, 11, 6.5);
  ctx.fill();
  ellipse(ctx, 140 + fx, 172 + fy, 11, 6.5);
  ctx.fill();
  ctx.restore();
  drawEye(ctx, figure, v, 66 + fx, 150 + fy, v.ParamEyeLOpen);
  drawEye(ctx, figure, v, 124 + fx, 150 + fy, v.ParamEyeROpen);
  drawBrows(ctx, figure, v, fx, fy);
  drawMouth(ctx, figure, v, 95 + fx * 1.1, 173 + fy);
  if (v.ParamTear > 0.3) {
    ctx.fillStyle = c.tear;
    ellipse(ctx, 60 + fx, 166 + fy + 8 * v.ParamTear, 3, 5);
    ctx.fill();
  }
  ctx.save();
  ctx.translate(fx, fy);
  drawProps(ctx, figure, v, 'face');
  ctx.restore();
}

function drawMarks(ctx: Ctx, figure: Figure, v: Values): void {
  const c = figure.palette;
  ctx.save();
  ctx.font = '800 30px system-ui, sans-serif';
  ctx.textAlign = 'center';
  ctx.fillStyle = c.mark;
  if (v.ParamMarkQuestion > 0.3) ctx.fillText('?', 160, 96);
  if (v.ParamMarkExclaim > 0.3) ctx.fillText('!', 160, 96);
  if (v.ParamMarkHeart > 0.3) drawHeart(ctx, 158, 88, 10 + 2 * Math.sin(performance.now() / 120), c.heart);
  if (v.ParamMarkAnger > 0.3) {
    ctx.strokeStyle = c.anger;
    ctx.lineWidth = 3;
    ctx.beginPath();
    for (const [a, b, d, e] of [[148, 96, 156, 96], [162, 96, 170, 96], [159, 85, 159, 93], [159, 99, 159, 107]]) {
      ctx.moveTo(a, b);
      ctx.lineTo(d, e);
    }
    ctx.stroke();
  }
  if (v.ParamSweat > 0.3) {
    ctx.fillStyle = c.tear;
    ctx.beginPath();
    ctx.moveTo(150, 108);
    ctx.quadraticCurveTo(158, 122, 150, 126);
    ctx.quadraticCurveTo(142, 122, 150, 108);
    ctx.fill();
  }
  if (v.ParamSparkle > 0.3) {
    const twinkle = 0.75 + 0.25 * Math.sin(performance.now() / 160);
    drawShapeStar(ctx, 28, 100, 8 * twinkle, c.star);
    drawShapeStar(ctx, 166, 82, 6 * (1.5 - twinkle), c.star);
  }
  ctx.restore();
}

function drawBody(ctx: Ctx, figure: Figure): void {
  const c = figure.palette;
  const body = path(BODY);
  const shade = ctx.createRadialGradient(70, 110, 10, 95, 160, 110);
  shade.addColorStop(0, c.bodyLight);
  shade.addColorStop(0.55, c.body);
  shade.addColorStop(1, c.bodyShade);
  ctx.fillStyle = shade;
  ctx.fill(body);
  ctx.save();
  ctx.clip(body);
  ellipse(ctx, 95, 214, 62, 40);
  ctx.fillStyle = c.belly;
  ctx.fill();
  ctx.strokeStyle = c.groove;
  ctx.lineWidth = 1.6;
  for (const x of [-24, -8, 8, 24]) {
    ctx.beginPath();
    ctx.moveTo(95 + x, 196);
    ctx.quadraticCurveTo(95 + x * 1.1, 220, 95 + x * 0.9, 244);
    ctx.stroke();
  }
  ctx.globalAlpha = 0.35;
  ellipse(ctx, 66, 104, 20, 9, -0.4);
  ctx.fillStyle = c.shine;
  ctx.fill();
  ctx.restore();
  ctx.strokeStyle = c.outline;
  ctx.lineWidth = 2.6;
  ctx.stroke(body);
}

/** Draws one frame; `scale` maps the design space onto the canvas's pixels. */
export function drawWhale(ctx: Ctx, figure: Figure, v: Values, width: number, height: number, pixelRatio: number): void {
  const { canvas } = figure;
  const scale = Math.min(width / canvas.width, height / canvas.height);
  ctx.setTransform(pixelRatio, 0, 0, pixelRatio, 0, 0);
  ctx.clearRect(0, 0, width, height);
  ctx.translate(width / 2, height);
  ctx.scale(scale, scale);
  // the design is centred on x = 95; a wider canvas leaves room for leaning
  ctx.translate(-95, -canvas.height);
  const hop = v.ParamBodyY;
  ctx.fillStyle = figure.palette.shadow;
  ellipse(ctx, 95, 248, 60 * (1 - hop / 80), 6);
  ctx.fill();
  const squash = v.ParamSquash * 0.06 + v.ParamBreath * 0.02;
  ctx.translate(95, 246 - hop);
  ctx.rotate((v.ParamBodyAngleX * 0.7 * Math.PI) / 180);
  ctx.scale(1 - squash * 0.6, 1 + squash);
  ctx.translate(-95, -246);
  ctx.save();
  ctx.translate(128, 222);
  ctx.rotate(v.ParamTail * 0.2);
  ctx.translate(-128, -222);
  ctx.fillStyle = figure.palette.bodyShade;
  ctx.strokeStyle = figure.palette.outline;
  ctx.lineWidth = 2.4;
  ctx.fill(path(TAIL));
  ctx.stroke(path(TAIL));
  ctx.fill(path(FLUKE));
  ctx.stroke(path(FLUKE));
  ctx.restore();
  drawSpout(ctx, figure, v);
  drawBody(ctx, figure);
  drawFin(ctx, figure, v, -1);
  drawFin(ctx, figure, v, 1);
  drawFace(ctx, figure, v);
  drawProps(ctx, figure, v, 'body');
  drawMarks(ctx, figure, v);
}
