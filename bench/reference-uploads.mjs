// Uploads one photo N times at once to a running reference service and polls
// every task until it ends; prints the figures. Usage:
//   node bench/reference-uploads.mjs BASE_URL PHOTO COUNT
// With COUNT 1 it also prints "CALL_ID TOKEN" of the finished task (for wrk).
import { readFileSync } from 'node:fs';

const [base, photoPath, countText] = process.argv.slice(2);
const count = Number(countText ?? 10);
const photo = readFileSync(photoPath);
const deadline = Date.now() + 600_000;

async function develop() {
  const form = new FormData();
  form.append('image', new Blob([photo], { type: 'image/jpeg' }), 'photo.jpg');
  form.append('render_video', 'false');
  form.append('enhance', 'false');
  const started = Date.now();
  const answer = await (await fetch(`${base}/generate`, { method: 'POST', body: form })).json();
  if (!answer.call_id) return { ok: false, detail: answer.detail ?? 'no call_id' };
  while (Date.now() < deadline) {
    const status = await (
      await fetch(`${base}/status/${answer.call_id}`, { headers: { 'X-Nelva-Token': answer.job_token } })
    ).json();
    if (status.status === 'done' || status.status === 'error') {
      return { ok: status.status === 'done', seconds: (Date.now() - started) / 1000, ...answer, detail: status.message };
    }
    await new Promise((r) => setTimeout(r, 250));
  }
  return { ok: false, detail: 'timed out' };
}

const started = Date.now();
const results = await Promise.all(Array.from({ length: count }, develop));
const done = results.filter((r) => r.ok);
if (count === 1 && done.length === 1) {
  console.log(`${done[0].call_id} ${done[0].job_token}`);
} else {
  const times = done.map((r) => r.seconds).sort((a, b) => a - b);
  console.log(`concurrent uploads: ${done.length}/${count} completed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  if (times.length) console.log(`  per task: first ${times[0].toFixed(1)} s, last ${times.at(-1).toFixed(1)} s`);
  for (const r of results.filter((x) => !x.ok)) console.log(`  failed: ${r.detail}`);
}
