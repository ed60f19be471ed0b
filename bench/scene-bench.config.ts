import { defineConfig } from 'vitest/config';

// Scene download and container benchmarks in real Chromium; they print figures and assert nothing.
export default defineConfig({
  test: {
    include: ['bench/scene-*.bench.ts'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 600_000,
  },
});
