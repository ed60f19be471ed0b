import { describe, expect, it, vi } from 'vitest';
import { onDemandView } from './on-demand-view';

const Page = () => null;

describe('on-demand view', () => {
  it('fetches once, tells subscribers when the code is here, and keeps it', async () => {
    const fetch = vi.fn(async () => Page);
    const view = onDemandView(fetch);
    const seen: string[] = [];
    view.subscribe(() => seen.push(view.snapshot().status));
    await Promise.all([view.load(), view.load()]);
    await view.load();
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(seen).toEqual(['loading', 'ready']);
    expect(view.snapshot()).toEqual({ status: 'ready', component: Page });
  });

  it('keeps a failed load for the page to show until it is reset, then fetches again', async () => {
    const fetch = vi.fn().mockRejectedValueOnce(new Error('chunk lost')).mockResolvedValue(Page);
    const view = onDemandView(fetch);
    await view.load();
    await view.load();
    expect(view.snapshot()).toMatchObject({ status: 'failed', error: new Error('chunk lost') });
    expect(fetch).toHaveBeenCalledTimes(1);
    view.reset();
    await view.load();
    expect(view.snapshot().status).toBe('ready');
  });

  it('forgets a failed fetch ahead of use, so the first use tries again', async () => {
    const fetch = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValue(Page);
    const view = onDemandView(fetch);
    await view.prefetch();
    expect(view.snapshot().status).toBe('idle');
    await view.load();
    expect(view.snapshot().status).toBe('ready');
  });
});
