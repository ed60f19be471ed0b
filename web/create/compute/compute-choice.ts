// Where photos are developed: the own GPU ("local", the default) or the cloud.
import { createStore } from '../store';
import { readKey, writeKey } from './storage';

export type ComputeChoice = 'local' | 'cloud';

export const COMPUTE_KEY = 'nelva-compute-v1';

export function readComputeChoice(): ComputeChoice {
  return readKey(COMPUTE_KEY) === 'cloud' ? 'cloud' : 'local';
}

export const computeChoiceStore = createStore<ComputeChoice>(readComputeChoice());

export function setComputeChoice(choice: ComputeChoice): void {
  writeKey(COMPUTE_KEY, choice);
  computeChoiceStore.set(choice);
}
