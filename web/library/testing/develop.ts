// Develops a small generated photo on the reference service and returns the
// finished task's answer as a work, the way the create page hands it over.
import { execFileSync } from 'node:child_process';

export interface DevelopedWork {
  job_id: string;
  ply_file: string;
  viewer_file?: string;
  mobile_viewer_file?: string;
  job_token?: string;
  file_urls?: Record<string, string>;
  backend_url: string;
  title: string;
  meta: string;
  createdAt?: number;
}

export function testPhoto(): Buffer {
  return execFileSync('convert', ['-size', '96x64', 'gradient:#3a6ea5-#e8c170', 'jpg:-']);
}

export async function developWork(address: string): Promise<DevelopedWork> {
  const form = new FormData();
  form.append('image', new Blob([new Uint8Array(testPhoto())], { type: 'image/jpeg' }), 'photo.jpg');
  form.append('render_video', 'false');
  form.append('enhance', 'false');
  const submitted = await (await fetch(`${address}/generate`, { method: 'POST', body: form })).json();
  const headers: Record<string, string> = submitted.job_token ? { 'X-Nelva-Token': submitted.job_token } : {};
  for (let i = 0; i < 600; i++) {
    const status = await (await fetch(`${address}/status/${submitted.call_id}`, { headers })).json();
    if (status.status === 'done') {
      const { status: _s, stage: _st, message: _m, call_id: _c, ...rest } = status;
      return { ...rest, job_token: submitted.job_token, file_urls: { ...submitted.file_urls, ...status.file_urls }, backend_url: address, title: '显影场景', meta: '本地' };
    }
    if (status.status === 'error') throw new Error(status.message);
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error('development did not finish');
}
