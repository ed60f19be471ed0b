import { defineConfig } from 'vitest/config';

// Works-library benchmarks in real Chromium; they print figures and assert nothing.
export default defineConfig({
  test: {
    include: ['bench/library-*.bench.ts'],
    environment: 'node',
    testTimeout: 600_000,
  },
});
