// The touch joystick: a press inside captures the pointer; the knob follows it
// within the stick's radius and the offset becomes the walker's move input.
import { useRef, useState, type PointerEvent } from 'react';
import { stickInput } from './walk-joystick';

const DRAG_HINT_PX = 6;

export function WalkJoystick({ onMove, onDrag }: { onMove(x: number, y: number): void; onDrag(): void }) {
  const area = useRef<HTMLDivElement>(null);
  const pointer = useRef<number | null>(null);
  const [knob, setKnob] = useState({ x: 0, y: 0 });

  const follow = (e: PointerEvent) => {
    const box = area.current!.getBoundingClientRect();
    const dx = e.clientX - (box.left + box.width / 2);
    const dy = e.clientY - (box.top + box.height / 2);
    const input = stickInput(dx, dy, 0.34 * box.width);
    setKnob(input.knob);
    onMove(input.move.x, input.move.y);
    if (Math.hypot(dx, dy) > DRAG_HINT_PX) onDrag();
  };

  const release = () => {
    pointer.current = null;
    setKnob({ x: 0, y: 0 });
    onMove(0, 0);
  };

  return (
    <div
      ref={area}
      className="world-walk-stick"
      role="application"
      aria-label="移动摇杆"
      onPointerDown={(e) => {
        pointer.current = e.pointerId;
        e.currentTarget.setPointerCapture(e.pointerId);
        follow(e);
      }}
      onPointerMove={(e) => e.pointerId === pointer.current && follow(e)}
      onPointerUp={release}
      onPointerCancel={release}
      onLostPointerCapture={release}
    >
      <span className="world-walk-knob" style={{ transform: `translate(${knob.x}px, ${knob.y}px)` }} />
    </div>
  );
}
