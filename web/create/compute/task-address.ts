// The address a new development task goes to, and whether the page is in
// local mode (texts and fallback rules for the own GPU).
import type { ComputeChoice } from './compute-choice';
import { isStartingPhase, isUsablePhase, type EngineStatus } from './engine-status';

export function isLocalEngineAddress(address: string): boolean {
  return /^http:\/\/127\.0\.0\.1:47821\/?$/.test(address);
}

export function taskAddressFor(choice: ComputeChoice, engine: EngineStatus, serviceAddress: string): string {
  return choice === 'local' && isUsablePhase(engine.phase) && engine.url ? engine.url : serviceAddress;
}

export function isLocalMode(taskAddress: string, choice: ComputeChoice, engine: EngineStatus): boolean {
  return isLocalEngineAddress(taskAddress) || (choice === 'local' && isStartingPhase(engine.phase));
}
