// The works library in the host's page: its module run beside the app (with
// the library on `window.lumoraLibrary`), and the app reloaded without it and
// entered at the works library, as a user would.
import { libraryHarnessBundle } from '../../../web/library/testing/harness-page';
import { clickButtonScript, type HostSession, waitFor } from './harness';

/** Runs the library module beside the app, with its styles when asked, and waits until it is on `window`. */
export async function loadLibraryModule(host: HostSession, { withStyles = false } = {}): Promise<void> {
  const { js, css } = await libraryHarnessBundle();
  await host.run(
    `const [js, css] = arguments;
     if (css) {
       const style = document.createElement('style');
       style.textContent = css;
       document.head.append(style);
     }
     const script = document.createElement('script');
     script.type = 'module';
     script.textContent = js;
     document.head.append(script);`,
    js,
    withStyles ? css : '',
  );
  await waitFor(() => host.run<boolean>('return "lumoraLibrary" in window'), 200, 100);
}


/** Reloads the app without the library module and goes through the welcome into the works library. */
export async function enterWorksLibrary(host: HostSession): Promise<void> {
  await host.run('location.reload()');
  await waitFor(() => host.run<boolean>('return document.readyState === "complete" && !("lumoraLibrary" in window)'), 300, 100);
  for (const step of ['直接进入', '作品库']) {
    if (!(await waitFor(() => host.run<boolean>(`return ${clickButtonScript(step)}`), 300, 200))) throw new Error(`${step} not found`);
  }
}
