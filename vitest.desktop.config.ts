import { defineConfig } from 'vitest/config';

// Desktop end-to-end tests: the real host in a real window (needs DISPLAY).
export default defineConfig({
  test: {
    include: ['desktop/tests/e2e/**/*.e2e.test.ts'],
    environment: 'node',
    passWithNoTests: true,
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
