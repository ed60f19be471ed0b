// Facts about an exported MP4 read with ffprobe / ffmpeg and from its box layout.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

export interface VideoFacts {
  codec: string;
  profile: string;
  width: number;
  height: number;
  frames: number;
  duration: number;
  keyFrames: number[];
}

export function probeVideo(file: string): VideoFacts {
  const out = execFileSync(
    'ffprobe',
    ['-v', 'error', '-select_streams', 'v:0', '-count_frames', '-show_entries',
      'stream=codec_name,profile,width,height,nb_read_frames,duration', '-show_entries', 'packet=flags', '-of', 'json', file],
    { encoding: 'utf8' },
  );
  const json = JSON.parse(out) as {
    streams: { codec_name: string; profile: string; width: number; height: number; nb_read_frames: string; duration: string }[];
    packets: { flags: string }[];
  };
  const s = json.streams[0];
  return {
    codec: s.codec_name,
    profile: s.profile,
    width: s.width,
    height: s.height,
    frames: Number(s.nb_read_frames),
    duration: Number(s.duration),
    keyFrames: json.packets.flatMap((p, i) => (p.flags.startsWith('K') ? [i] : [])),
  };
}

/** Names of the top-level boxes in file order. */
export function topLevelBoxes(file: string): string[] {
  const bytes = readFileSync(file);
  const names: string[] = [];
  for (let at = 0; at + 8 <= bytes.length; ) {
    let size = bytes.readUInt32BE(at);
    names.push(bytes.toString('latin1', at + 4, at + 8));
    if (size === 1) size = Number(bytes.readBigUInt64BE(at + 8));
    if (size === 0) break;
    at += size;
  }
  return names;
}

/** Mean luma (0..255) of the last frame. */
export function lastFrameLuma(file: string): number {
  const gray = execFileSync('ffmpeg', ['-v', 'error', '-sseof', '-0.2', '-i', file, '-update', '1', '-f', 'rawvideo', '-pix_fmt', 'gray', '-'], {
    maxBuffer: 64 * 1024 * 1024,
  });
  const { width, height } = probeSize(file);
  const last = gray.subarray(gray.length - width * height);
  let sum = 0;
  for (const v of last) sum += v;
  return sum / last.length;
}

function probeSize(file: string): { width: number; height: number } {
  const out = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=width,height', '-of', 'csv=p=0', file], {
    encoding: 'utf8',
  });
  const [width, height] = out.trim().split(',').map(Number);
  return { width, height };
}
