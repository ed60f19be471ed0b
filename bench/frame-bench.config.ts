import { defineConfig } from 'vitest/config';

// Glass-control benchmarks; they print figures and assert nothing.
export default defineConfig({
  test: {
    include: ['bench/frame-*.bench.ts'],
    environment: 'node',
    testTimeout: 120_000,
  },
});
