// Adds up the suites' results, names every failed test with the first line of
// its message (CI keeps only the tail of the log), and prints the closing line
// "N passed, N failed".
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
let passed = 0;
let failed = 0;
let skipped = 0;
const failures = [];

const ctestLog = join(dir, 'ctest.log');
if (existsSync(ctestLog)) {
  const log = readFileSync(ctestLog, 'utf8');
  const m = log.match(/(\d+) tests failed out of (\d+)/);
  if (/No tests were found/.test(log)) {
    // nothing registered yet
  } else if (m) {
    failed += Number(m[1]);
    passed += Number(m[2]) - Number(m[1]);
    const list = log.split('The following tests FAILED:')[1] ?? '';
    failures.push(...[...list.matchAll(/^\s*\d+ - (\S+)/gm)].map((f) => `ctest › ${f[1]}`));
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
  failures.push(...failedTests(r));
}
for (const line of failures) console.log(`FAILED ${line}`);
console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`);

/** "file › test name: first line of the message" for each failed test of a vitest report. */
function failedTests(report) {
  return (report.testResults ?? []).flatMap((file) => {
    const where = file.name.replace(`${process.cwd()}/`, '');
    const failed = (file.assertionResults ?? []).filter((t) => t.status === 'failed');
    if (!failed.length && file.status === 'failed') return [`${where}: ${firstLine(file.message)}`];
    return failed.map((t) => `${where} › ${t.fullName}: ${firstLine(t.failureMessages?.[0])}`);
  });
}

function firstLine(text = '') {
  // eslint-disable-next-line no-control-regex
  return text.replace(/\x1b\[[0-9;]*m/g, '').split('\n')[0].slice(0, 300);
}

process.exit(failed > 0 || passed === 0 ? 1 : 0);
