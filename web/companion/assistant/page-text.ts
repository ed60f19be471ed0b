// The text half of a page reading, as pure functions: the capped body text,
// the scroll line and the numbered control list the assistant answers with.

export const TEXT_LIMIT = 8000;
export const TEXT_CUT_NOTE = '[页面文字较长，后续内容未附上]';
export const CONTROLS_HEADING = '【可操作控件】';
export const CONTROL_LIMIT = 80;
export const HEADING_LIMIT = 30;
const NAME_LIMIT = 40;

export type ControlKind = '标题' | '链接' | '选择文件' | '选项' | '展开项' | '标签' | '按钮';
export type ControlState = '不可用' | '当前页' | '已选中' | '在屏幕外';

export interface ControlEntry {
  ref: string;
  kind: ControlKind;
  name: string;
  states: ControlState[];
}

export const collapseSpace = (text: string) => text.replace(/\s+/g, ' ').trim();

/**
 * Joins the trimmed pieces line by line until the limit; the piece that would
 * pass it contributes what still fits, then the cut is announced.
 */
export function capText(pieces: Iterable<string>, limit = TEXT_LIMIT): string {
  const lines: string[] = [];
  let total = 0;
  for (const raw of pieces) {
    const piece = raw.trim();
    if (!piece) continue;
    const cost = piece.length + (lines.length ? 1 : 0);
    if (total + cost > limit) {
      const room = limit - total - (lines.length ? 1 : 0);
      if (room > 0) lines.push(piece.slice(0, room));
      lines.push(TEXT_CUT_NOTE);
      break;
    }
    lines.push(piece);
    total += cost;
  }
  return lines.join('\n');
}

export function scrollLine(offset: number, scrollable: number): string {
  if (scrollable <= 8) return '【滚动位置】整页可见';
  const percent = Math.round((100 * Math.min(Math.max(offset, 0), scrollable)) / scrollable);
  return `【滚动位置】约 ${percent}%`;
}

export const controlName = (raw: string) => collapseSpace(raw).slice(0, NAME_LIMIT);

export function controlLine({ ref, kind, name, states }: ControlEntry): string {
  return `[${ref}] ${kind}「${name}」` + (states.length ? `（${states.join('，')}）` : '');
}

/** Hands out c1…c80 and h1…h30; null once a kind's numbers are used up. */
export function refNumbering(): (heading: boolean) => string | null {
  let controls = 0;
  let headings = 0;
  return (heading) => {
    if (heading) return headings < HEADING_LIMIT ? `h${++headings}` : null;
    return controls < CONTROL_LIMIT ? `c${++controls}` : null;
  };
}

export function controlList(entries: ControlEntry[]): string {
  return [CONTROLS_HEADING, ...entries.map(controlLine)].join('\n');
}

export const imageLine = (index: number, label: string) => `图 ${index + 1}：${label}`;
export const omittedLine = (count: number) => `另有 ${count} 张图片未读取，请打开具体作品或附截图查看。`;
