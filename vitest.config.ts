import { defineConfig } from 'vitest/config';

// Unit tests: pure modules and in-memory stand-ins (fake IndexedDB), no browser.
export default defineConfig({
  test: {
    include: ['web/**/*.test.ts', 'web/**/*.test.tsx'],
    exclude: ['web/**/*.page.test.ts', '**/node_modules/**'],
    environment: 'node',
    passWithNoTests: true,
  },
});
