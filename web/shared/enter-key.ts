// Enter as a "send" key. While an input method is composing (Chinese, Japanese
// and others), Enter confirms the composed text and must not send. Browsers
// mark such a key as composing, and some report the key code 229 for the
// Enter that ends a composition instead.
const COMPOSITION_KEY_CODE = 229;

interface EnterKeyEvent {
  key: string;
  shiftKey: boolean;
  keyCode?: number;
  nativeEvent?: { isComposing?: boolean };
  isComposing?: boolean;
}

/** An Enter that sends: not with Shift (a new line), not while composing. */
export function isSendEnter(event: EnterKeyEvent): boolean {
  const composing = event.nativeEvent?.isComposing ?? event.isComposing ?? false;
  return event.key === 'Enter' && !event.shiftKey && !composing && event.keyCode !== COMPOSITION_KEY_CODE;
}
