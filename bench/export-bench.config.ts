import { defineConfig } from 'vitest/config';

// Video export benchmark in real Chromium; prints figures and asserts nothing.
export default defineConfig({
  test: {
    include: ['bench/export-*.bench.ts'],
    environment: 'node',
    testTimeout: 900_000,
    hookTimeout: 240_000,
  },
});
