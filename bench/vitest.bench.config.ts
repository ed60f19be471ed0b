import { defineConfig } from 'vitest/config';

// Benchmarks in node and real Chromium: they print figures and assert nothing.
// Run all with `make bench`, or one by name:
//   npx vitest run --config bench/vitest.bench.config.ts bench/studio-viewer.bench.ts
export default defineConfig({
  test: {
    include: ['bench/*.bench.ts'],
    environment: 'node',
    testTimeout: 1_200_000,
    hookTimeout: 600_000,
    fileParallelism: false,
  },
});
