import { defineConfig } from 'vitest/config';

// Studio viewer benchmarks in real Chromium; they print figures and assert nothing.
export default defineConfig({
  test: {
    include: ['bench/studio-*.bench.ts'],
    environment: 'node',
    testTimeout: 1_200_000,
    hookTimeout: 600_000,
  },
});
