// Where the invitation's words sit, shared by the glass backdrop that paints
// them and the page text laid over it.
import { titleSize } from './glass-palette';

export const LEAD_PX = 13.5;
export const LEAD_LINE_PX = 22;
export const NARROW_PX = 740;

export interface InviteLayout {
  left: number;
  top: number;
  title: number;
  leadTop: number;
  leadWidth: number;
  labelTop: (leadLines: number) => number;
}

export function inviteLayout(width: number, height: number): InviteLayout {
  const title = titleSize(width);
  const left = Math.round(width * 0.08);
  const top = Math.round(height * 0.26);
  const leadTop = top + title * 2.24 + 18;
  return { left, top, title, leadTop, leadWidth: width * 0.83 - left, labelTop: (n) => leadTop + n * LEAD_LINE_PX + 16 };
}

/** Breaks text into lines no wider than `width`, character by character (the lead is Chinese). */
export function wrapText(text: string, width: number, measure: (s: string) => number): string[] {
  const lines: string[] = [];
  let line = '';
  for (const ch of text) {
    if (line && measure(line + ch) > width) {
      lines.push(line);
      line = ch.trimStart();
    } else line += ch;
  }
  if (line) lines.push(line);
  return lines;
}
