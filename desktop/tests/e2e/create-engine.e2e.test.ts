// Engine supervision of the create page in the real desktop host. The
// machine has no NVIDIA GPU, so each test builds a fake environment: a
// driver library file, a Python environment whose "python" starts the
// reference service in engine mode, and an installer script that writes
// its status file as the real one would.
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { clickButtonScript, HostSession, makeHostDirs, sleep, waitFor, type HostDirs } from './harness';
import { fakeGpu, provideEngineFiles } from './shell-support';

const reference = resolve(process.env.BUILD ?? 'build', 'backend/reference/lumora-reference');

let host: HostSession | undefined;
let removeEngineFiles: (() => void) | undefined;

beforeAll(() => {
  removeEngineFiles = provideEngineFiles({
    'engine.py': '# started through the fake environment\n',
    // LUMORA_FAKE_INSTALL chooses: "run" keeps installing, "vram" fails for lack of video memory.
    'install-engine.sh': `#!/bin/sh
while [ $# -gt 0 ]; do [ "$1" = -Status ] && status=$2; shift; done
if [ "$LUMORA_FAKE_INSTALL" = vram ]; then
  printf '{"state":"error","error":"显存不足：需要至少 6GB 显存"}' > "$status"; exit 1
fi
received=0
while true; do
  received=$((received + 1048576))
  printf '{"state":"running","step":2,"steps":4,"received":%d,"total":104857600,"speed":2097152,"label":"下载模型","detail":"sharp.pt"}' $received > "$status"
  sleep 0.5
done
`,
  });
});

afterAll(() => removeEngineFiles?.());

afterEach(async () => {
  // The host's web process may still be writing its caches while the
  // folders are removed; a leftover temporary folder is no test failure.
  await host?.close().catch((e) => console.warn('[create e2e] cleanup:', e));
  host = undefined;
});

interface FakeMachine {
  gpu?: boolean;
  engine?: 'reference' | 'silent' | 'missing';
  install?: 'run' | 'vram';
}

function fakeMachine(dirs: HostDirs, machine: FakeMachine): void {
  const root = join(dirs.root, 'machine');
  if (machine.gpu) fakeGpu(dirs);
  if (machine.install) dirs.env.LUMORA_FAKE_INSTALL = machine.install;
  if (!machine.engine || machine.engine === 'missing') {
    dirs.env.LUMORA_ENGINE_ONLY_RUNTIME = '1';
    return;
  }
  const env = join(root, 'sharp-env');
  mkdirSync(join(env, 'bin'), { recursive: true });
  const site = join(env, 'lib', 'python3.11', 'site-packages');
  for (const name of ['torch', 'fastapi', 'uvicorn', 'multipart', 'sharp/cli']) mkdirSync(join(site, name), { recursive: true });
  writeFileSync(join(site, 'sharp', 'cli', 'predict.py'), '');
  // Called as: python3 -u engine.py --port P --parent-pid N --data D
  // The silent engine never answers and gives up after 20 s, so starting it
  // again after 45 s of silence meets an engine that has exited.
  const run = machine.engine === 'reference' ? `exec '${reference}' --engine --density test "$@"` : 'echo "fake engine gave up"; sleep 20; exit 1';
  writeFileSync(join(env, 'bin', 'python3'), `#!/bin/sh\nshift 2\n${run}\n`);
  chmodSync(join(env, 'bin', 'python3'), 0o755);
  dirs.env.LUMORA_ENGINE_PYTHON = join(env, 'bin', 'python3');
}

async function startHost(machine: FakeMachine): Promise<HostSession> {
  const dirs = makeHostDirs();
  fakeMachine(dirs, machine);
  host = await HostSession.start(dirs);
  return host;
}

/** Records the compute panel's texts, then enters the workspace and opens 创作. */
async function openCreate(session: HostSession): Promise<void> {
  await session.run(`
    const seen = (window.panelTexts = []);
    new MutationObserver(() => {
      const panel = document.querySelector('.compute-panel')?.innerText ?? '';
      if (panel && seen.at(-1) !== panel) seen.push(panel);
    }).observe(document, { subtree: true, childList: true, characterData: true });`);
  await waitFor(() => session.run<boolean>(`
    ${clickButtonScript('直接进入')};
    const tab = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '创作');
    tab?.click();
    // entered, with 创作 the tab shown (after a reload the tab is remembered while the landing still covers it)
    return !!document.querySelector('.showcase-workspace:not([inert]) .create-page') &&
      document.querySelector('.nav-tabs [aria-current="page"]')?.textContent.trim() === '创作';`));
}

const panelText = (session: HostSession) =>
  session.run<string | null>(`return document.querySelector('.compute-panel')?.innerText ?? null`);
const panelHistory = (session: HostSession) => session.run<string[]>('return window.panelTexts');

describe('engine supervision in the desktop host', () => {
  it('starts the engine and follows it to ready', async () => {
    const session = await startHost({ gpu: true, engine: 'reference' });
    await openCreate(session);
    await waitFor(async () => (await panelText(session))?.includes('CPU · 参考引擎'), 300, 100);
    const history = await panelHistory(session);
    expect(history.at(-1)).toContain('照片在这台电脑上处理，太慢或出错时自动改用云端');
    expect(history.some((text) => text.includes('正在启动'))).toBe(true);
    const status = await session.run<string>(`return document.querySelector('.service-status')?.textContent ?? ''`);
    expect(status).toContain('本机显卡已选用 · 云端仅用于修图与助手');
  });

  it('never shows the compute panel without an NVIDIA GPU', async () => {
    const session = await startHost({ gpu: false, engine: 'reference' });
    await openCreate(session);
    // The engine is pending until supervision starts, then off for good.
    await waitFor(async () => (await panelHistory(session)).length > 0 && (await panelText(session)) === null, 300, 100);
    await sleep(2_000);
    expect(await panelText(session)).toBeNull();
  });

  it('installs a missing engine by itself; 暂停 stores the flag and the next start shows the paused card', async () => {
    const session = await startHost({ gpu: true, engine: 'missing', install: 'run' });
    await openCreate(session);
    expect(await waitFor(async () => (await panelText(session))?.includes('正在后台安装本机引擎 · 2/4'))).toBe(true);
    const pill = await session.run<string>(`return document.querySelector('.engine-install-pill')?.textContent ?? ''`);
    expect(pill).toMatch(/^本机引擎 \d+%$/);
    await session.run(`[...document.querySelectorAll('.install-card button')].find((b) => b.textContent === '暂停').click()`);
    expect(await waitFor(async () => (await panelText(session))?.includes('本机引擎安装已暂停'))).toBe(true);
    expect(await session.run<string>(`return localStorage.getItem('nelva-engine-install-paused')`)).toBe('1');

    await session.run('location.reload()');
    await waitFor(() => session.run<boolean>('return document.readyState === "complete"'));
    await openCreate(session);
    // A busy machine may take a while to show the card after the reload; then it must stay paused.
    expect(await waitFor(async () => (await panelText(session))?.includes('继续安装'))).toBe(true);
    await sleep(2_000);
    expect(await panelText(session)).toContain('本机引擎安装已暂停');
    expect(await panelText(session)).toContain('继续安装');
  });

  it('an installer error about video memory turns the local option off for good', async () => {
    const session = await startHost({ gpu: true, engine: 'missing', install: 'vram' });
    await openCreate(session);
    await waitFor(async () => (await panelHistory(session)).length > 0 && (await panelText(session)) === null, 300, 100);
    await sleep(1_500);
    expect(await panelText(session)).toBeNull();
  });

  it('starts an engine again after more than 45 s of silence', async () => {
    const session = await startHost({ gpu: true, engine: 'silent' });
    await openCreate(session);
    await waitFor(async () => (await panelText(session))?.includes('正在启动'), 300, 100);
    const shown = await waitFor(async () => (await panelText(session))?.includes('原因：本机引擎已退出'), 90, 1_000);
    expect(shown).toBe(true);
    const history = await panelHistory(session);
    expect(history.at(-1)).toContain('fake engine gave up');
    expect(history.slice(0, -1).every((text) => text.includes('正在启动'))).toBe(true);
  }, 180_000);
});
