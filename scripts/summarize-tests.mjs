// Adds up the suites' results and prints the closing line "N passed, N failed".
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
let passed = 0;
let failed = 0;
let skipped = 0;

const ctestLog = join(dir, 'ctest.log');
if (existsSync(ctestLog)) {
  const m = readFileSync(ctestLog, 'utf8').match(/(\d+) tests failed out of (\d+)/);
  if (/No tests were found/.test(readFileSync(ctestLog, 'utf8'))) {
    // nothing registered yet
  } else if (m) {
    failed += Number(m[1]);
    passed += Number(m[2]) - Number(m[1]);
  } else {
    failed += 1; // ctest did not finish
  }
}
for (const file of readdirSync(dir).filter((f) => f.endsWith('.json'))) {
  const r = JSON.parse(readFileSync(join(dir, file), 'utf8'));
  passed += r.numPassedTests ?? 0;
  failed += r.numFailedTests ?? 0;
  if (r.success === false && !r.numFailedTests) failed += 1; // a suite failed to load or run
  skipped += (r.numPendingTests ?? 0) + (r.numTodoTests ?? 0);
  console.log(`${file.replace(/\.json$/, '')}: ${r.numPassedTests} passed, ${r.numFailedTests} failed`);
}
console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`);
process.exit(failed > 0 || passed === 0 ? 1 : 0);
