import { resolveObjectURL } from 'node:buffer';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { freshPage } from '../library/test-support';

vi.mock('../library', async (original) => ({
  ...(await original<typeof import('../library')>()),
  // the library keeps the developed work in the background; not under test here
  saveWork: vi.fn(async (work: object) => work),
}));

import { getCurrentWork, setCurrentWork } from '../shared/page-store';
import type { CurrentWork } from '../library';
import { onDevelopDone } from './pages';

afterEach(() => setCurrentWork(null));

describe('a finished development', () => {
  it('replaces the opened work and lets go of its stored-file links', async () => {
    freshPage();
    const links = ['viewer', 'original'].map((k) => URL.createObjectURL(new Blob([k])));
    setCurrentWork({ id: 'old', job_id: 'old', ply_file: 'a.ply', offline_viewer_url: links[0], offline_original_url: links[1] });
    await onDevelopDone({ status: 'done', job_id: 'new', ply_file: 'scene_b.ply', backend_url: 'https://svc.example' });
    expect(getCurrentWork<CurrentWork>()?.job_id).toBe('new');
    expect(links.map((url) => resolveObjectURL(url))).toEqual([undefined, undefined]);
  });
});
