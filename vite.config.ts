import { build, defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { readFileSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';

// The host answers "/404" with 404.html; it is the same app shell as index.html.
function notFoundPage(): Plugin {
  let outDir = '';
  return {
    name: 'lumora-404',
    apply: 'build',
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    closeBundle() {
      writeFileSync(resolve(outDir, '404.html'), readFileSync(resolve(outDir, 'index.html')));
    },
  };
}

// The world explorer is its own module, served as /world/engine.js and
// imported by the page only when a world opens: a second build, self-contained.
function worldEngine(): Plugin {
  let root = '';
  let outDir = '';
  return {
    name: 'lumora-world-engine',
    apply: 'build',
    configResolved(config) {
      root = config.root;
      outDir = resolve(config.root, config.build.outDir);
    },
    async closeBundle() {
      await build({
        configFile: false,
        root,
        publicDir: false,
        logLevel: 'warn',
        build: {
          outDir: resolve(outDir, 'world'),
          emptyOutDir: false,
          chunkSizeWarningLimit: 8192,
          lib: { entry: resolve(root, 'world/engine/index.ts'), formats: ['es'], fileName: () => 'engine.js' },
        },
      });
    },
  };
}

export default defineConfig({
  root: 'web',
  base: './',
  publicDir: 'public',
  plugins: [react(), notFoundPage(), worldEngine()],
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
  },
  server: { port: 5173 },
});
