import { defineConfig } from 'vitest/config';

// Page tests: real Chromium (playwright-core) against the real reference service.
export default defineConfig({
  test: {
    include: ['web/**/*.page.test.ts'],
    environment: 'node',
    passWithNoTests: true,
    globalSetup: ['web/testing/page-setup.ts'],
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
