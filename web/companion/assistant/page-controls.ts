// The page's controls as the assistant sees them: numbered with
// `data-assist-ref`, named and described by kind and state.
import { collapseSpace, controlName, refNumbering, type ControlEntry, type ControlKind, type ControlState } from './page-text';
import { isActionable } from './visibility';

export const REF_ATTRIBUTE = 'data-assist-ref';
const CONTROL_SELECTOR = 'button, a[href], [role="button"], [role="tab"], summary, label, h1, h2, h3';
const REF_PATTERN = /^[a-z]\d{1,4}$/;

/** Accessible label, else inner text, else title, whitespace collapsed. */
export function accessibleName(element: Element): string {
  const label = element.getAttribute('aria-label');
  if (label?.trim()) return collapseSpace(label);
  const labelledBy = element.getAttribute('aria-labelledby');
  if (labelledBy) {
    const text = labelledBy.split(/\s+/).map((id) => document.getElementById(id)?.textContent ?? '').join(' ');
    if (text.trim()) return collapseSpace(text);
  }
  const inner = (element as HTMLElement).innerText ?? element.textContent ?? '';
  if (inner.trim()) return collapseSpace(inner);
  return collapseSpace(element.getAttribute('title') ?? '');
}

export function isHeading(element: Element): boolean {
  return /^H[1-3]$/.test(element.tagName);
}

export function controlKind(element: Element): ControlKind {
  if (isHeading(element)) return '标题';
  if (element.tagName === 'A') return '链接';
  if (element.tagName === 'LABEL') return element.querySelector('input[type="file"]') ? '选择文件' : '选项';
  if (element.tagName === 'SUMMARY') return '展开项';
  if (element.getAttribute('role') === 'tab') return '标签';
  return '按钮';
}

export function isDisabled(element: Element): boolean {
  return (element as HTMLButtonElement).disabled === true || element.getAttribute('aria-disabled') === 'true';
}

function controlStates(element: Element): ControlState[] {
  const states: ControlState[] = [];
  if (isDisabled(element)) states.push('不可用');
  const current = element.getAttribute('aria-current');
  if (current && current !== 'false') states.push('当前页');
  if (element.getAttribute('aria-pressed') === 'true' || element.getAttribute('aria-selected') === 'true') states.push('已选中');
  const box = element.getBoundingClientRect();
  if (box.bottom <= 0 || box.top >= innerHeight || box.right <= 0 || box.left >= innerWidth) states.push('在屏幕外');
  return states;
}

/** Renumbers the visible controls under the root; every older reference is removed first. */
export function numberControls(root: Element, visible: (element: Element) => boolean): ControlEntry[] {
  for (const old of document.querySelectorAll(`[${REF_ATTRIBUTE}]`)) old.removeAttribute(REF_ATTRIBUTE);
  const next = refNumbering();
  const entries: ControlEntry[] = [];
  for (const element of root.querySelectorAll(CONTROL_SELECTOR)) {
    if (!visible(element)) continue;
    const name = controlName(accessibleName(element));
    if (!name) continue;
    const ref = next(isHeading(element));
    if (!ref) continue;
    element.setAttribute(REF_ATTRIBUTE, ref);
    entries.push({ ref, kind: controlKind(element), name, states: controlStates(element) });
  }
  return entries;
}

/** The element behind a reference from the assistant, or null when it is not one it may act on. */
export function resolveRef(ref: unknown): HTMLElement | null {
  if (typeof ref !== 'string' || !REF_PATTERN.test(ref)) return null;
  const element = document.querySelector<HTMLElement>(`[${REF_ATTRIBUTE}="${ref}"]`);
  return element && isActionable(element) ? element : null;
}
