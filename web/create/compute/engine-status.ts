// The page's view of the local engine and its installation.
import { isDesktopClient } from '../../shared/desktop-bridge';
import { createStore, sameRecord } from '../store';

export type EnginePhase =
  | 'off'
  | 'pending'
  | 'starting'
  | 'loading'
  | 'ready'
  | 'error'
  | 'installing'
  | 'install-paused'
  | 'install-error';

/** The installer's progress record, as read from its status file. */
export interface InstallRecord {
  state?: 'running' | 'done' | 'error';
  error?: string;
  step?: number;
  steps?: number;
  received?: number;
  total?: number;
  speed?: number;
  label?: string;
  detail?: string;
}

export interface EngineStatus {
  phase: EnginePhase;
  url: string;
  device: string;
  message: string;
  install: InstallRecord | null;
}

export function engineStatus(phase: EnginePhase, fields: Partial<Omit<EngineStatus, 'phase'>> = {}): EngineStatus {
  return { phase, url: '', device: '', message: '', install: null, ...fields };
}

export const isUsablePhase = (p: EnginePhase) => p === 'loading' || p === 'ready';
export const isStartingPhase = (p: EnginePhase) => p === 'pending' || p === 'starting';
export const isInstallPhase = (p: EnginePhase) =>
  p === 'installing' || p === 'install-paused' || p === 'install-error';

/**
 * Owned by the page root; a new state is published only when it differs.
 * In the desktop client the engine starts as pending, elsewhere it is off.
 */
export const engineStatusStore = createStore<EngineStatus>(engineStatus(isDesktopClient() ? 'pending' : 'off'), sameRecord);
