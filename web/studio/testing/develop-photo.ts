// Develops a photo on the reference service the way the create page does:
// upload, poll the task, and hand back the signed URL of the viewer scene.
import { crc32, deflateSync } from 'node:zlib';
import type { Photo } from './splat-scene';

function chunk(type: string, data: Uint8Array): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
  return Buffer.concat([head, data, crc]);
}

/** An 8-bit RGBA PNG of the photo. */
export function encodePng({ width, height, rgba }: Photo): Buffer {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) rows.set(rgba.subarray(y * width * 4, (y + 1) * width * 4), y * (width * 4 + 1) + 1);
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  return Buffer.concat([signature, chunk('IHDR', ihdr), chunk('IDAT', deflateSync(rows)), chunk('IEND', new Uint8Array())]);
}

interface Generated {
  job_id: string;
  job_token: string;
  call_id: string;
}

interface Status {
  status: string;
  message?: string;
  viewer_file?: string;
  file_urls?: Record<string, string>;
}

export async function developPhoto(service: string, png: Buffer, timeoutMs = 120_000): Promise<{ jobId: string; viewerUrl: string }> {
  const form = new FormData();
  form.append('image', new Blob([new Uint8Array(png)], { type: 'image/png' }), 'photo.png');
  const started = await fetch(`${service}/generate`, { method: 'POST', body: form });
  if (!started.ok) throw new Error(`generate: ${started.status} ${await started.text()}`);
  const job = (await started.json()) as Generated;
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    const res = await fetch(`${service}/status/${job.call_id}`, { headers: { 'X-Nelva-Token': job.job_token } });
    const status = (await res.json()) as Status;
    if (status.status === 'error') throw new Error(status.message ?? 'development failed');
    if (status.viewer_file && status.file_urls?.[status.viewer_file]) {
      return { jobId: job.job_id, viewerUrl: new URL(status.file_urls[status.viewer_file], service).href };
    }
    await new Promise((r) => setTimeout(r, 500));
  }
  throw new Error('development did not finish in time');
}
