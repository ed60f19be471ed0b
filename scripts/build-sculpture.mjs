// Runs the line-sculpture worker's code on three captures of a demonstration
// scene and writes the prepared sculpture: <scene>.json (the worker's
// description plus the scene, sphere radius, up direction and each view's
// aspect) and the stroke data it names. The worker's TypeScript is bundled on
// the fly, so the result is what the page's own worker would make.
//   node scripts/build-sculpture.mjs <views.rgba> <width> <height> <scene> <out-dir>
import { mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { rolldown } from 'rolldown';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const SCULPTURE_CODE = path.join(ROOT, 'web/studio/sculpture');
const UP = [0, 1, 0];

/** The generator and its parameters, bundled into one file beside the output and imported. */
async function loadGenerator(outDir, scene) {
  const entry = path.join(outDir, `.${scene}-entry.mjs`);
  const file = path.join(outDir, `.${scene}-generator.mjs`);
  const from = (name) => JSON.stringify(path.join(SCULPTURE_CODE, name));
  writeFileSync(entry, `export { generateSculpture } from ${from('generate.ts')};\nexport { SCULPTURE } from ${from('params.ts')};\n`);
  try {
    const bundle = await rolldown({ input: entry, logLevel: 'silent' });
    await bundle.write({ file, format: 'esm' });
    await bundle.close();
    return await import(pathToFileURL(file).href);
  } finally {
    rmSync(entry, { force: true });
    rmSync(file, { force: true });
  }
}

/** Writes beside the target, then renames: a cut-short run leaves no half file behind. */
function writeWhole(file, data) {
  writeFileSync(`${file}.part`, data);
  renameSync(`${file}.part`, file);
}

async function main([viewsFile, widthText, heightText, scene, outDir]) {
  const width = Number(widthText), height = Number(heightText);
  if (!outDir || !/^[a-z]+$/.test(scene) || !(width > 0) || !(height > 0)) {
    throw new Error('usage: build-sculpture.mjs <views.rgba> <width> <height> <scene> <out-dir>');
  }
  const bytes = readFileSync(viewsFile);
  const size = width * height * 4;
  if (bytes.length !== 3 * size) throw new Error(`${viewsFile}: expected three ${width}×${height} RGBA captures`);
  const images = [0, 1, 2].map((k) => ({ width, height, rgba: new Uint8Array(bytes.buffer, bytes.byteOffset + k * size, size) }));

  mkdirSync(outDir, { recursive: true });
  const { generateSculpture, SCULPTURE } = await loadGenerator(outDir, scene);
  const { meta, bin } = generateSculpture(images);
  const binName = `${scene}.bin`;
  const described = {
    scene,
    radius: SCULPTURE.radius,
    up: UP,
    ...meta,
    bin: binName,
    views: meta.views.map((view) => ({ ...view, aspect: width / height })),
  };
  writeWhole(path.join(outDir, binName), new Uint8Array(bin));
  writeWhole(path.join(outDir, `${scene}.json`), `${JSON.stringify(described, null, 2)}\n`);
}

main(process.argv.slice(2)).catch((error) => {
  console.error(`build-sculpture: ${error.message}`);
  process.exit(1);
});
