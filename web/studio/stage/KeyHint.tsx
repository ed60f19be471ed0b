import { useMemo } from 'react';
import { hasFinePointer } from './motion';

/** Fly-key reminder in the stage's lower left corner, for fine pointers only. */
export function KeyHint() {
  const fine = useMemo(hasFinePointer, []);
  if (!fine) return null;
  return (
    <p className="studio-keyhint">
      <kbd>W</kbd>
      <kbd>A</kbd>
      <kbd>S</kbd>
      <kbd>D</kbd> 移动 · <kbd>空格</kbd> 上升 · <kbd>Shift</kbd> 下降 · 拖动转向
    </p>
  );
}
