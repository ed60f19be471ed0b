// Builds the export test page with Vite into a folder of its own.
import { join, resolve } from 'node:path';

const repoRoot = resolve(__dirname, '../../../..');

export async function buildExportHarness(outDir: string): Promise<void> {
  const { build } = await import('vite');
  const react = (await import('@vitejs/plugin-react')).default;
  await build({
    configFile: false,
    root: join(repoRoot, 'web'),
    base: './',
    logLevel: 'warn',
    plugins: [react()],
    build: {
      outDir,
      emptyOutDir: true,
      chunkSizeWarningLimit: 8192,
      rollupOptions: { input: [join(repoRoot, 'web/studio/export/testing/harness.html')] },
    },
  });
}
