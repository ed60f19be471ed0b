import { defineConfig } from 'vitest/config';

// Page tests: real Chromium (playwright-core) against the real reference service.
export default defineConfig({
  test: {
    include: ['web/**/*.page.test.ts'],
    environment: 'node',
    passWithNoTests: true,
    globalSetup: ['web/testing/page-setup.ts'],
    testTimeout: 300_000,
    hookTimeout: 300_000,
    fileParallelism: false,
    // A poll waits for a state the page reaches at its own speed; only a state
    // never reached fails it, and the machine may be busy meanwhile.
    expect: { poll: { timeout: 60_000 } },
  },
});
