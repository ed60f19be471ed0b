import { describe, expect, it } from 'vitest';
import { isSendEnter } from './enter-key';

describe('Enter as a send key', () => {
  it.each([
    ['a plain Enter', { key: 'Enter', shiftKey: false, keyCode: 13, nativeEvent: { isComposing: false } }, true],
    ['Shift+Enter', { key: 'Enter', shiftKey: true, keyCode: 13, nativeEvent: { isComposing: false } }, false],
    ['Enter confirming a composition', { key: 'Enter', shiftKey: false, keyCode: 13, nativeEvent: { isComposing: true } }, false],
    ['the Enter that ends a composition, as key code 229', { key: 'Enter', shiftKey: false, keyCode: 229, nativeEvent: { isComposing: false } }, false],
    ['another key', { key: 'a', shiftKey: false, keyCode: 65, nativeEvent: { isComposing: false } }, false],
  ])('%s', (_name, event, sends) => {
    expect(isSendEnter(event)).toBe(sends);
  });
});
