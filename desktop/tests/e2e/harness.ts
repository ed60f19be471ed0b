// Drives the real desktop host in a real window: starts it through
// WebKitWebDriver with private HOME/XDG folders, runs script in its page,
// calls the command bridge, takes window screenshots and closes it.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const hostFolder = resolve(process.env.BUILD ?? 'build', 'desktop');
/** The host the tests start: the built UI with the tiny test content, so a window is up in seconds. */
export const hostBinary = resolve(hostFolder, 'lumora-test-content');
/** The host a user runs: the whole site with the full content. */
export const fullHostBinary = resolve(hostFolder, 'lumora');

export type BridgeAnswer = { ok: true; value: unknown } | { ok: false; error: string };

/** Private per-run folders; URLs handed to the system opener land in `openedFile`. */
export interface HostDirs {
  root: string;
  env: Record<string, string>;
  configDir: string; // the roaming application folder
  openedFile: string;
}

export function makeHostDirs(): HostDirs {
  const root = mkdtempSync(join(tmpdir(), 'lumora-host-'));
  const dir = (name: string) => {
    const path = join(root, name);
    mkdirSync(path, { recursive: true });
    return path;
  };
  const runtime = dir('runtime');
  chmodSync(runtime, 0o700);
  const env = {
    HOME: dir('home'),
    XDG_CONFIG_HOME: dir('config'),
    XDG_DATA_HOME: dir('data'),
    XDG_CACHE_HOME: dir('cache'),
    XDG_RUNTIME_DIR: runtime,
  };
  const openedFile = join(root, 'opened.txt');
  installTestOpener(env.XDG_CONFIG_HOME, env.XDG_DATA_HOME, openedFile);
  return { root, env, configDir: join(env.XDG_CONFIG_HOME, 'app.lumora.desktop'), openedFile };
}

// The default handler for web links and files records the URL instead of
// starting a browser.
function installTestOpener(configHome: string, dataHome: string, openedFile: string) {
  const script = join(dataHome, 'record-opened.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedFile}'\n`, { mode: 0o755 });
  mkdirSync(join(dataHome, 'applications'), { recursive: true });
  const kinds = ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/file', 'image/jpeg'];
  writeFileSync(
    join(dataHome, 'applications', 'lumora-test-opener.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test opener\nExec=${script} %u\nMimeType=${kinds.join(';')};\n`,
  );
  writeFileSync(
    join(configHome, 'mimeapps.list'),
    `[Default Applications]\n${kinds.map((k) => `${k}=lumora-test-opener.desktop`).join('\n')}\n`,
  );
}

export function openedUrls(dirs: HostDirs): string[] {
  try {
    return readFileSync(dirs.openedFile, 'utf8').split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

/**
 * A page-script expression that clicks the button labelled `label` (its text
 * without the parts hidden from assistive technology, such as a decorative
 * arrow) and is true when there was one.
 */
export const clickButtonScript = (label: string) => `(() => {
  const labelOf = (b) => {
    const copy = b.cloneNode(true);
    copy.querySelectorAll('[aria-hidden="true"]').forEach((part) => part.remove());
    return copy.textContent.trim();
  };
  const button = [...document.querySelectorAll('button')].find((b) => labelOf(b) === ${JSON.stringify(label)});
  button?.click();
  return !!button;
})()`;

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/**
 * Polls `check` until it returns a truthy value or the attempts run out. A
 * check that throws counts as "not yet" (a script run while the web view is
 * between two documents fails); if the last attempt threw, that error is thrown.
 */
export async function waitFor<T>(check: () => T | Promise<T>, attempts = 300, everyMs = 100): Promise<T> {
  let last: T | undefined;
  for (let i = 0; i < attempts; i++) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      if (i === attempts - 1) throw error;
    }
    await sleep(everyMs);
  }
  return last as T;
}

async function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => done(port));
    });
  });
}

/** Host processes started with these folders (matched by their runtime folder). */
export function hostPids(dirs: HostDirs, binary = hostBinary): number[] {
  const real = realpathSync(binary);
  return sessionPids(dirs, (pid) => readlinkSync(`/proc/${pid}/exe`) === real);
}

/** Every live process started with these folders: the host and its web processes. */
function sessionPids(dirs: HostDirs, accept: (pid: string) => boolean = () => true): number[] {
  const marker = `XDG_RUNTIME_DIR=${dirs.env.XDG_RUNTIME_DIR}`;
  const pids: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/stat`, 'utf8').includes(') Z')) continue;
      if (!accept(entry)) continue;
      const env = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (env.includes(marker)) pids.push(Number(entry));
    } catch {
      // gone or not ours
    }
  }
  return pids;
}

/** X ids of top-level windows titled "Lumora" that belong to `pids`. */
export function hostWindows(pids: number[]): string[] {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+) "Lumora":/gm)].map((m) => m[1]);
  return ids.filter((id) => {
    const prop = execFileSync('xprop', ['-id', id, '_NET_WM_PID'], { encoding: 'utf8' });
    const pid = Number(prop.split('=')[1]);
    return pids.includes(pid);
  });
}

export class HostSession {
  private constructor(
    readonly dirs: HostDirs,
    private readonly binary: string,
    private readonly driver: ChildProcess,
    private readonly base: string,
    private readonly session: string,
  ) {}

  /**
   * Starts the host in automation mode and waits for its page to load; the
   * brand intro is skipped (a click) and waited out unless `keepIntro`.
   */
  static async start(
    dirs: HostDirs = makeHostDirs(),
    { keepIntro = false, binary = hostBinary } = {},
  ): Promise<HostSession> {
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: { ...process.env, ...dirs.env },
      stdio: 'ignore',
    });
    const base = `http://127.0.0.1:${port}`;
    await waitFor(() => fetch(`${base}/status`).then((r) => r.ok, () => false), 100, 100);
    const capabilities = {
      browserName: 'lumora',
      'webkitgtk:browserOptions': { binary, args: ['--automation'] },
    };
    const created = await command(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    const host = new HostSession(dirs, binary, driver, base, (created as { sessionId: string }).sessionId);
    await waitFor(() => host.run<boolean>('return document.readyState === "complete"'), 600, 100);
    if (!keepIntro && !(await host.introGone(true))) throw new Error('the brand intro did not end');
    return host;
  }

  /** Waits until the brand intro is over; with `skip`, clicks it away meanwhile. */
  introGone(skip = false, attempts = 600): Promise<boolean> {
    return waitFor(
      () =>
        this.run<boolean>(
          `const intro = document.querySelector('.brand-intro');
           if (arguments[0]) intro?.click();
           return !intro && !document.documentElement.hasAttribute('data-intro');`,
          skip,
        ),
      attempts,
      100,
    );
  }

  /** Runs a function body in the page and returns its result. */
  run<T>(body: string, ...args: unknown[]): Promise<T> {
    return this.call('POST', '/execute/sync', { script: body, args }) as Promise<T>;
  }

  /** Runs an async function body; it finishes by calling `done(result)`. */
  runAsync<T>(body: string, ...args: unknown[]): Promise<T> {
    const script = `const done = arguments[arguments.length - 1]; const args = [...arguments].slice(0, -1);\n${body}`;
    return this.call('POST', '/execute/async', { script, args }) as Promise<T>;
  }

  /** Calls a command through the page's bridge; raw bytes go as the body. */
  invoke(name: string, payload?: Record<string, unknown> | Uint8Array, headers?: Record<string, string>) {
    const raw = payload instanceof Uint8Array ? Buffer.from(payload).toString('base64') : null;
    return this.runAsync<BridgeAnswer>(
      `const [name, json, raw, headers] = args;
       const body = raw === null ? json : Uint8Array.from(atob(raw), (c) => c.charCodeAt(0));
       window.__LUMORA_IPC__.invoke(name, body, { headers })
         .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
      name,
      raw === null ? (payload ?? {}) : null,
      raw,
      headers ?? {},
    );
  }

  /** Current URL of the main view. */
  url(): Promise<string> {
    return this.call('GET', '/url') as Promise<string>;
  }

  /** A read-only window query, e.g. "is_fullscreen"; null when it fails. */
  async windowQuery(name: string): Promise<unknown> {
    const answer = await this.invoke(`plugin:window|${name}`, { label: 'main' });
    return answer.ok ? answer.value : null;
  }

  pids(): number[] {
    return hostPids(this.dirs, this.binary);
  }

  /** A PNG of the host window as the X server shows it. */
  screenshot(file: string): string {
    const [window] = hostWindows(this.pids());
    if (!window) throw new Error('no Lumora window');
    execFileSync('import', ['-window', window, file]);
    return file;
  }

  /** Ends the session, the host and the driver, and removes the folders. */
  async close(): Promise<void> {
    await command(this.base, 'DELETE', `/session/${this.session}`).catch(() => undefined);
    for (const pid of this.pids()) process.kill(pid, 'SIGTERM');
    this.driver.kill();
    // The web processes may still be flushing their caches into the folders.
    for (let i = 0; i < 100 && sessionPids(this.dirs).length > 0; i++) await new Promise((r) => setTimeout(r, 100));
    try {
      rmSync(this.dirs.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (error) {
      // Clean-up of a temporary folder is not what the tests check.
      console.warn(`[harness] could not remove ${this.dirs.root}: ${String(error)}`);
    }
  }

  private call(method: string, path: string, body?: unknown) {
    return command(this.base, method, `/session/${this.session}${path}`, body);
  }
}

async function command(base: string, method: string, path: string, body?: unknown): Promise<unknown> {
  const response = await fetch(base + path, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = (await response.json()) as { value: unknown };
  if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

/** Number of distinct colours in a PNG (1 means a blank window). */
export function colourCount(file: string): number {
  return Number(execFileSync('identify', ['-format', '%k', file], { encoding: 'utf8' }).trim());
}
