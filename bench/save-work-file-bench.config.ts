import { defineConfig } from 'vitest/config';

// Works-folder save benchmark through the desktop host's bridge (needs DISPLAY
// and a built host in $BUILD); prints figures and asserts nothing.
export default defineConfig({
  test: {
    include: ['bench/save-work-file.bench.ts'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 120_000,
  },
});
