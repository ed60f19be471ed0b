import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PIECE_BYTES, saveWorkFile, workInfoJson } from './works-folder';
import { normalizeWork, worksFolderName } from './work-record';

vi.mock('../service', () => ({ fileUrl: () => '' }));

interface Call {
  name: string;
  size: number;
  headers: Record<string, string>;
  isBuffer: boolean;
}

let calls: Call[];
let refuseAt: number;

beforeEach(() => {
  calls = [];
  refuseAt = -1;
  (globalThis as Record<string, unknown>).window = {
    __LUMORA_DESKTOP__: { version: 'test' },
    __LUMORA_IPC__: {
      invoke: async (name: string, payload: ArrayBuffer, options: { headers: Record<string, string> }) => {
        calls.push({ name, size: payload.byteLength, headers: options.headers, isBuffer: payload instanceof ArrayBuffer });
        if (calls.length - 1 === refuseAt) throw '分块顺序不一致';
        return '/works/x';
      },
    },
  };
});

describe('saving a file into the works folder', () => {
  it.each([
    ['a 20 MB scene in three pieces', 20_000_000, [[0, PIECE_BYTES, '0'], [PIECE_BYTES, PIECE_BYTES, '0'], [2 * PIECE_BYTES, 20_000_000 - 2 * PIECE_BYTES, '1']]],
    ['exactly one piece', PIECE_BYTES, [[0, PIECE_BYTES, '1']]],
    ['an empty file as one final call', 0, [[0, 0, '1']]],
  ])('%s', async (_n, size, pieces) => {
    expect(await saveWorkFile('scene_j', 'scene.splat', new Blob([new Uint8Array(size)]))).toBe(true);
    expect(calls.map((c) => [Number(c.headers['x-chunk-offset']), c.size, c.headers['x-chunk-final']])).toEqual(pieces);
    expect(calls.every((c) => c.name === 'save_work_file' && c.isBuffer && c.headers['x-work-folder'] === 'scene_j' && c.headers['x-file-name'] === 'scene.splat')).toBe(true);
  });

  it('stops at a refused piece and reports false', async () => {
    refuseAt = 1;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(await saveWorkFile('scene_j', 'scene.ply', new Blob([new Uint8Array(3 * PIECE_BYTES)]))).toBe(false);
    expect(calls.length).toBe(2);
    expect(warn).toHaveBeenCalledWith('[客户端] 作品未能写入本地文件夹：', expect.anything());
  });

  it('does nothing outside the desktop client', async () => {
    (globalThis as Record<string, unknown>).window = {};
    expect(await saveWorkFile('scene_j', 'info.json', '{}')).toBe(false);
  });

  it('names the folder from the job id and describes the work', () => {
    expect(worksFolderName('a/b c:1_-' + 'x'.repeat(80))).toBe('scene_ab' + 'c1_-' + 'x'.repeat(58));
    const info = JSON.parse(workInfoJson(normalizeWork({ job_id: 'j', ply_file: 'p', title: 'T', date: 'D', createdAt: 0, meta: 'Beam' })));
    expect(info).toEqual({ title: 'T', date: 'D', createdAt: '1970-01-01T00:00:00.000Z', source: 'Beam', job_id: 'j' });
  });
});
