// The page root's handling of a developed scene: the studio opens only after
// the work is recorded in the library.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const library = vi.hoisted(() => ({ record: vi.fn(), save: vi.fn() }));

vi.mock('../../library', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  recordWork: (work: object) => library.record(work),
  saveWork: (work: object, options: object) => library.save(work, options),
}));

import { completeDevelopment } from './develop-result';

const ANSWER = { status: 'done', job_id: 'j1', ply_file: 'scene_x.ply', backend_url: 'http://127.0.0.1:18500' };

function pageRoot() {
  const seen: string[] = [];
  return {
    seen,
    root: {
      setCurrentWork: (work: { gallery_id: string }) => seen.push(`current ${work.gallery_id}`),
      setPage: (page: string) => seen.push(`page ${page}`),
    },
  };
}

beforeEach(() => {
  library.record.mockReset().mockImplementation(async (work: { id: string }) => work);
  library.save.mockReset().mockResolvedValue(undefined);
});

describe('completing a development', () => {
  it('records the work before it becomes current and the studio opens', async () => {
    const { root, seen } = pageRoot();
    let recorded!: () => void;
    library.record.mockImplementation((work: { id: string }) => new Promise((resolve) => (recorded = () => resolve(work))));
    const completing = completeDevelopment(ANSWER, root);
    await Promise.resolve();
    expect(seen).toEqual([]);
    recorded();
    await completing;
    const id = 'http://127.0.0.1:18500::j1::scene_x.ply';
    expect(seen).toEqual([`current ${id}`, 'page studio']);
    expect(library.save).toHaveBeenCalledWith(expect.objectContaining({ id }), { quality: 'full' });
  });

  it.each([
    ['the record cannot be written', ANSWER, () => library.record.mockRejectedValue(new Error('作品存储失败。'))],
    ['the answer names an unusable address', { ...ANSWER, backend_url: 'ftp://example.test' }, () => undefined],
  ])('raises and leaves the page as it is when %s', async (_name, answer, arrange) => {
    arrange();
    const { root, seen } = pageRoot();
    await expect(completeDevelopment(answer, root)).rejects.toBeDefined();
    expect(seen).toEqual([]);
    expect(library.save).not.toHaveBeenCalled();
  });
});
