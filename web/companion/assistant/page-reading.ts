// What the assistant is shown of the workspace with every message: its
// visible text, where it is scrolled, its numbered controls and, on request,
// its images — all redacted.
import { registeredPageImages } from '../../shared/page-images';
import { drawContactSheet } from './contact-sheet';
import { encodeForAssistant } from './encode';
import { numberControls } from './page-controls';
import { capText, controlList, imageLine, omittedLine, scrollLine } from './page-text';
import { redact } from './redact';
import { visibilityTest } from './visibility';

export interface PageReading {
  text: string;
  /** A JPEG data URL: one image alone or a contact sheet. */
  image: string | null;
  count: number;
  omitted: number;
}

const EMPTY: PageReading = { text: '', image: null, count: 0, omitted: 0 };
const IMAGE_LIMIT = 8;
const MIN_IMAGE_SIDE = 96;

export function workspaceRoot(): HTMLElement | null {
  return document.querySelector<HTMLElement>('.showcase-workspace');
}

function* visibleTexts(root: Element, visible: (element: Element) => boolean): Generator<string> {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (parent && node.nodeValue?.trim() && visible(parent)) yield node.nodeValue;
  }
}

function currentScrollLine(): string {
  const scroller = document.scrollingElement ?? document.documentElement;
  return scrollLine(scroller.scrollTop, scroller.scrollHeight - scroller.clientHeight);
}

export function readPage({ images = false }: { images?: boolean } = {}): PageReading {
  const root = workspaceRoot();
  const visible = visibilityTest();
  if (!root || !visible(root)) return EMPTY;
  const lines = [capText(visibleTexts(root, visible)), currentScrollLine(), controlList(numberControls(root, visible))];
  const reading = { ...EMPTY };
  if (images) {
    const found = pageImages(root, visible);
    const encodable = found.slice(0, IMAGE_LIMIT).filter(({ image }) => canEncode(image));
    reading.omitted = found.length - encodable.length;
    reading.count = encodable.length;
    reading.image = encodeImages(encodable.map(({ image }) => image));
    lines.push(...encodable.map(({ label }, index) => imageLine(index, label)));
    if (reading.omitted > 0) lines.push(omittedLine(reading.omitted));
  }
  reading.text = redact(lines.filter(Boolean).join('\n'));
  return reading;
}

interface FoundImage {
  image: HTMLImageElement;
  label: string;
}

/** Registered photos first, then every loaded image large enough to matter; one per source. */
function pageImages(root: Element, visible: (element: Element) => boolean): FoundImage[] {
  const registered = registeredPageImages().filter(({ element }) => root.contains(element) && visible(element));
  const plain = [...root.querySelectorAll('img')]
    .filter((image) => image.complete && image.naturalWidth >= MIN_IMAGE_SIDE && image.naturalHeight >= MIN_IMAGE_SIDE && visible(image))
    .map((image) => ({ image, label: image.alt.trim() || '页面图片' }));
  const sources = new Set<string>();
  return [...registered, ...plain].filter(({ image }) => {
    const source = image.currentSrc || image.src;
    if (sources.has(source)) return false;
    sources.add(source);
    return true;
  });
}

/** A loaded image whose pixels the page may read (not from a foreign origin without consent). */
function canEncode(image: HTMLImageElement): boolean {
  if (!image.complete || !image.naturalWidth || !image.naturalHeight) return false;
  try {
    const probe = document.createElement('canvas');
    probe.width = probe.height = 1;
    const context = probe.getContext('2d');
    context?.drawImage(image, 0, 0, 1, 1);
    context?.getImageData(0, 0, 1, 1);
    return !!context;
  } catch {
    return false;
  }
}

function encodeImages(images: HTMLImageElement[]): string | null {
  if (images.length === 0) return null;
  if (images.length === 1) return encodeForAssistant(images[0], images[0].naturalWidth, images[0].naturalHeight);
  const sheet = drawContactSheet(images);
  return encodeForAssistant(sheet, sheet.width, sheet.height);
}
