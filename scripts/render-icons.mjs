// Renders the application icons in desktop/icons from the brand mark
// (web/public/brand/mark.svg) with Debian's Chromium, and packs the Windows
// icon file. The results are committed; run again after the mark changes:
//   node scripts/render-icons.mjs
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const mark = readFileSync(join(root, 'web/public/brand/mark.svg'), 'utf8');
const out = join(root, 'desktop/icons');

// File name and edge length: the desktop's usual sizes and the Windows set.
const PNGS = [
  ['16x16.png', 16],
  ['32x32.png', 32],
  ['48x48.png', 48],
  ['64x64.png', 64],
  ['128x128.png', 128],
  ['128x128@2x.png', 256],
  ['512x512.png', 512],
];
const ICO_SIZES = [16, 32, 48, 256];

// An .ico whose images are PNG files (read by Windows Vista and later).
function icoOf(images) {
  const header = Buffer.alloc(6 + 16 * images.length);
  header.writeUInt16LE(1, 2); // type: icon
  header.writeUInt16LE(images.length, 4);
  let offset = header.length;
  images.forEach(([size, png], i) => {
    const entry = 6 + 16 * i;
    header.writeUInt8(size % 256, entry); // 256 is written as 0
    header.writeUInt8(size % 256, entry + 1);
    header.writeUInt16LE(1, entry + 4); // colour planes
    header.writeUInt16LE(32, entry + 6); // bits per pixel
    header.writeUInt32LE(png.length, entry + 8);
    header.writeUInt32LE(offset, entry + 12);
    offset += png.length;
  });
  return Buffer.concat([header, ...images.map(([, png]) => png)]);
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--no-first-run', '--disable-background-networking'],
});
try {
  const page = await browser.newPage();
  const rendered = new Map();
  for (const size of new Set([...PNGS.map(([, s]) => s), ...ICO_SIZES])) {
    await page.setViewportSize({ width: size, height: size });
    const svg = mark.replace(/width="\d+" height="\d+"/, `width="${size}" height="${size}"`);
    await page.setContent(`<style>html,body{margin:0;background:transparent}svg{display:block}</style>${svg}`);
    rendered.set(size, await page.screenshot({ omitBackground: true }));
  }
  for (const [name, size] of PNGS) writeFileSync(join(out, name), rendered.get(size));
  writeFileSync(join(out, 'icon.ico'), icoOf(ICO_SIZES.map((size) => [size, rendered.get(size)])));
} finally {
  await browser.close();
}
