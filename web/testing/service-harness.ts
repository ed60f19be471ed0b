// Browser entry for page tests of the service client, downloads, intake and photo facts:
// exposes the modules on `window.lumora`.
import * as service from '../service';
import * as scene from '../scene';
import * as intake from '../create/intake';
import * as photoFacts from '../shared/photo-facts';
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';

const modules = { service, scene, intake, photoFacts, react: { createElement, createRoot, flushSync } };
(window as unknown as { lumora: typeof modules }).lumora = modules;

export type HarnessModules = typeof modules;

declare global {
  interface Window {
    lumora: HarnessModules;
  }
}
