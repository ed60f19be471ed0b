// Bundles the page probe for a page test to add to the running app.
import { build, type Rolldown } from 'vite';
import { resolve } from 'node:path';

export async function bundleProbe(): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    root: resolve(__dirname, '../../../..'),
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      write: false,
      minify: false,
      lib: { entry: resolve(__dirname, 'page-probe.ts'), formats: ['iife'], name: 'assistantProbeBundle', fileName: 'probe' },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
  const chunk = outputs.flatMap((output) => output.output).find((file) => file.type === 'chunk');
  if (!chunk || chunk.type !== 'chunk') throw new Error('the probe bundle has no script');
  return chunk.code;
}
