// The canvas behind the glass: paper, three glows and (on wider windows) the
// invitation's words, 1.3 × the section so the edges never show.
import type { GlassPalette } from './glass-palette';
import { inviteLayout, LEAD_LINE_PX, LEAD_PX, NARROW_PX, wrapText } from './invite-layout';

export const BACKDROP_SCALE = 1.3;
export const GLASS_LABEL = 'TRANSMISSION · IOR 1.46 · DISPERSION';

export interface InviteWords {
  title: readonly [string, string];
  lead: string;
}

const FONT = '"PingFang SC", "Noto Sans CJK SC", "Microsoft YaHei", system-ui, sans-serif';

/** Paints the backdrop; returns how many lines the lead took (0 when the words are left out). */
export function paintBackdrop(canvas: HTMLCanvasElement, w: number, h: number, dpr: number, palette: GlassPalette, words: InviteWords): number {
  canvas.width = Math.round(w * BACKDROP_SCALE * dpr);
  canvas.height = Math.round(h * BACKDROP_SCALE * dpr);
  const ctx = canvas.getContext('2d')!;
  const cw = w * BACKDROP_SCALE;
  const ch = h * BACKDROP_SCALE;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.fillStyle = palette.paper;
  ctx.fillRect(0, 0, cw, ch);
  for (const glow of palette.glows) {
    const [gx, gy] = [glow.at[0] * cw, glow.at[1] * ch];
    const r = glow.radius * Math.max(cw, ch);
    const gradient = ctx.createRadialGradient(gx, gy, 0, gx, gy, r);
    gradient.addColorStop(0, glow.color);
    gradient.addColorStop(1, glow.color.slice(0, 7) + '00');
    ctx.fillStyle = gradient;
    ctx.fillRect(0, 0, cw, ch);
  }
  if (window.innerWidth <= NARROW_PX) return 0;
  // the section's own area starts 15 % in on each side
  ctx.translate((cw - w) / 2, (ch - h) / 2);
  const layout = inviteLayout(w, h);
  ctx.fillStyle = palette.ink;
  ctx.textBaseline = 'top';
  ctx.font = `600 ${layout.title}px ${FONT}`;
  ctx.letterSpacing = `${-0.02 * layout.title}px`;
  words.title.forEach((line, i) => ctx.fillText(line, layout.left, layout.top + i * layout.title * 1.12));
  ctx.letterSpacing = '0px';
  ctx.font = `${LEAD_PX}px ${FONT}`;
  ctx.fillStyle = palette.secondaryInk;
  const lines = wrapText(words.lead, layout.leadWidth, (s) => ctx.measureText(s).width);
  lines.forEach((line, i) => ctx.fillText(line, layout.left, layout.leadTop + i * LEAD_LINE_PX));
  ctx.font = `9.5px ui-monospace, "SF Mono", Menlo, monospace`;
  ctx.globalAlpha = 0.7;
  ctx.fillText(GLASS_LABEL, layout.left, layout.labelTop(lines.length));
  ctx.globalAlpha = 1;
  return lines.length;
}
