// The moving selection of the tab bar and the segmented control: a pill on
// edge springs that can be pressed, dragged (rubber-banded at the ends) and
// magnified by a lens while it travels. Writes styles straight to the DOM and
// animates only while something moves.
import { EdgeSpring, ScalarSpring, smoothstep, type Span } from './springs';
import { prefersReducedMotion, publishPointer } from './motion';

export interface IndicatorTuning {
  /** Pointer travel (px) that turns a press into a drag. */
  dragThreshold: number;
  /** Distance (px) the dragged pill keeps from the control's ends. */
  inset: number;
  /** Lift when not pressed: min(liftCap, distance to target / liftDistance). */
  liftCap: number;
  liftDistance: number;
  /** Pill opacity is 1 − pillFade × lift. */
  pillFade: number;
  /** Lens scale growth with lift. */
  lensGrowX: number;
  lensGrowY: number;
  /** Scale of the pill while pressed (1 for none). */
  pressedScale: number;
}

interface Item {
  value: string;
  button: HTMLElement;
  disabled: boolean;
}

const RISING = { period: 0.26, damping: 0.68 };
const FALLING = { period: 0.42, damping: 0.84 };

export class LiquidIndicator {
  private edges: EdgeSpring | undefined;
  private lift = new ScalarSpring(0, { period: 0.3, damping: 0.7 });
  private press = new ScalarSpring(1, { period: 0.25, damping: 0.72 });
  private frame = 0;
  private last = 0;
  private value: string | undefined;
  private pressed = false;
  private dragging = false;
  private startX = 0;
  private swallowClick = false;
  private cleanup: (() => void)[] = [];

  constructor(
    private readonly root: HTMLElement,
    private readonly tuning: IndicatorTuning,
    private readonly onPreview: (value: string | undefined) => void,
    private readonly onSelect: (value: string) => void,
    private readonly isDisabled: () => boolean = () => false,
  ) {
    this.listen(root, 'pointerdown', (e) => this.pointerDown(e));
    this.listen(root, 'pointermove', (e) => this.pointerMove(e));
    this.listen(window, 'pointerup', () => this.release());
    this.listen(window, 'pointercancel', () => this.release());
    this.listen(root, 'click', (e) => this.swallow(e), true);
    this.listen(root, 'pointerleave', () => root.removeAttribute('data-rim'));
    if (typeof ResizeObserver !== 'undefined') {
      const observer = new ResizeObserver(() => this.remeasure());
      observer.observe(root);
      root.querySelectorAll('[data-liquid-item]').forEach((b) => observer.observe(b));
      this.cleanup.push(() => observer.disconnect());
    }
  }

  destroy(): void {
    cancelAnimationFrame(this.frame);
    this.cleanup.forEach((off) => off());
  }

  /** Points the pill at the selected value (snapping when first shown). */
  select(value: string): void {
    this.value = value;
    const span = this.spanOf(value);
    if (!span) return;
    if (!this.edges || prefersReducedMotion()) {
      this.edges ??= new EdgeSpring(span);
      this.edges.snap(span);
      this.sizeLens();
      this.render();
    } else {
      this.edges.target = span;
      this.animate();
    }
  }

  private listen<K extends keyof WindowEventMap>(
    target: HTMLElement | Window,
    type: K,
    handler: (e: WindowEventMap[K]) => void,
    capture = false,
  ): void {
    target.addEventListener(type, handler as EventListener, capture);
    this.cleanup.push(() => target.removeEventListener(type, handler as EventListener, capture));
  }

  private items(): Item[] {
    return [...this.root.querySelectorAll<HTMLElement>('[data-liquid-item]')].map((button) => ({
      value: button.dataset.value ?? '',
      button,
      disabled: button.hasAttribute('disabled') || button.getAttribute('aria-disabled') === 'true',
    }));
  }

  private spanOf(value: string): Span | undefined {
    const item = this.items().find((i) => i.value === value);
    return item && { left: item.button.offsetLeft, right: item.button.offsetLeft + item.button.offsetWidth };
  }

  /** Pointer x in the control's layout pixels (undoing CSS zoom and scale). */
  private localX(e: PointerEvent): number {
    const rect = this.root.getBoundingClientRect();
    const zoom = rect.width / (this.root.offsetWidth || rect.width || 1);
    return (e.clientX - rect.left) / (zoom || 1);
  }

  private nearest(x: number): Item | undefined {
    let best: Item | undefined;
    let bestDistance = Infinity;
    for (const item of this.items()) {
      if (item.disabled) continue;
      const center = item.button.offsetLeft + item.button.offsetWidth / 2;
      const distance = Math.abs(center - x);
      if (distance < bestDistance) [best, bestDistance] = [item, distance];
    }
    return best;
  }

  private pointerDown(e: PointerEvent): void {
    if (e.button !== 0 || this.isDisabled() || !this.edges) return;
    const item = this.nearest(this.localX(e));
    if (!item) return;
    this.pressed = true;
    this.dragging = false;
    this.startX = e.clientX;
    this.onPreview(item.value);
    this.edges.target = this.spanOf(item.value)!;
    this.animate();
  }

  private pointerMove(e: PointerEvent): void {
    this.rimLight(e);
    if (!this.pressed || !this.edges) return;
    if (!this.dragging && Math.abs(e.clientX - this.startX) <= this.tuning.dragThreshold) return;
    if (!this.dragging) {
      this.dragging = true;
      try {
        this.root.setPointerCapture(e.pointerId);
      } catch {
        // pointer already gone
      }
    }
    const x = this.localX(e);
    const hovered = this.nearest(x);
    const width = this.edges.width + ((hovered?.button.offsetWidth ?? this.edges.width) - this.edges.width) / 4;
    const { inset } = this.tuning;
    this.edges.place(x, width, inset, this.root.offsetWidth - inset);
    if (hovered) this.onPreview(hovered.value);
    this.animate();
  }

  private release(): void {
    if (!this.pressed) return;
    this.pressed = false;
    if (this.dragging && this.edges) {
      this.dragging = false;
      this.swallowClick = true;
      setTimeout(() => (this.swallowClick = false), 0);
      const chosen = this.nearest(this.edges.center);
      if (chosen && chosen.value !== this.value) this.onSelect(chosen.value);
      else if (this.value !== undefined) this.select(this.value);
    } else if (this.value !== undefined && this.edges) {
      // A plain press: the click that follows picks another button; pressing
      // the current one only brings the pill back.
      this.edges.target = this.spanOf(this.value) ?? this.edges.target;
    }
    this.onPreview(undefined);
    this.animate();
  }

  private swallow(e: MouseEvent): void {
    if (!this.swallowClick) return;
    this.swallowClick = false;
    e.stopPropagation();
    e.preventDefault();
  }

  private rimLight(e: PointerEvent): void {
    publishPointer(this.root, e);
    if (e.pointerType === 'touch') return;
    const rect = this.root.getBoundingClientRect();
    const angle = (Math.atan2(e.clientX - (rect.left + rect.width / 2), -(e.clientY - (rect.top + rect.height / 2))) * 180) / Math.PI;
    this.root.style.setProperty('--rim-angle', `${angle.toFixed(1)}deg`);
    this.root.setAttribute('data-rim', '');
  }

  private remeasure(): void {
    if (this.value === undefined) return;
    const span = this.spanOf(this.value);
    if (!span) return;
    this.edges ??= new EdgeSpring(span);
    this.edges.snap(span);
    this.sizeLens();
    this.render();
  }

  /** The lens is as wide as the widest button. */
  private sizeLens(): void {
    const lens = this.root.querySelector<HTMLElement>('[data-liquid-lens]');
    if (lens) lens.style.width = `${Math.max(0, ...this.items().map((i) => i.button.offsetWidth))}px`;
  }

  private animate(): void {
    if (prefersReducedMotion()) {
      if (!this.dragging) this.edges?.snap(this.edges.target);
      this.lift.snap(0);
      this.render();
      return;
    }
    if (this.frame) return;
    this.last = performance.now();
    this.frame = requestAnimationFrame((t) => this.tick(t));
  }

  private liftTarget(): number {
    if (this.pressed || this.dragging) return 1;
    const edges = this.edges!;
    const targetCenter = (edges.target.left + edges.target.right) / 2;
    return Math.min(this.tuning.liftCap, Math.abs(edges.center - targetCenter) / this.tuning.liftDistance);
  }

  private tick(now: number): void {
    this.frame = 0;
    // slow frames advance the springs by their real time (sub-stepping keeps them stable)
    const dt = Math.min(0.25, Math.max(0, (now - this.last) / 1000));
    this.last = now;
    const edges = this.edges!;
    const edgesMoving = this.dragging ? false : edges.step(dt);
    if (this.dragging) edges.leftVelocity = edges.rightVelocity = 0;
    this.lift.target = this.liftTarget();
    this.lift.shape = this.lift.target > this.lift.value ? RISING : FALLING;
    const liftMoving = this.lift.step(dt);
    this.press.target = this.pressed || this.dragging ? this.tuning.pressedScale : 1;
    const pressMoving = this.press.step(dt);
    this.render();
    if (edgesMoving || liftMoving || pressMoving || this.pressed) {
      this.last = now;
      this.frame = requestAnimationFrame((t) => this.tick(t));
    }
  }

  private render(): void {
    const edges = this.edges;
    if (!edges) return;
    const pill = this.root.querySelector<HTMLElement>('[data-liquid-pill]');
    const lens = this.root.querySelector<HTMLElement>('[data-liquid-lens]');
    const l = prefersReducedMotion() ? 0 : smoothstep(this.lift.value);
    const squash = edges.squash;
    if (pill) {
      pill.style.width = `${edges.width}px`;
      pill.style.transform = `translateX(${edges.left}px) scale(${this.press.value}, ${squash * this.press.value})`;
      pill.style.opacity = String(1 - this.tuning.pillFade * l);
    }
    if (lens) {
      const lensWidth = lens.offsetWidth || 1;
      const sx = (edges.width / lensWidth) * (1 + this.tuning.lensGrowX * l);
      const sy = (1 + this.tuning.lensGrowY * l) * (0.6 + 0.4 * squash);
      lens.style.transform = `translateX(${edges.center - lensWidth / 2}px) scale(${sx}, ${sy})`;
      lens.style.opacity = String(l);
      lens.style.visibility = l < 0.005 ? 'hidden' : 'visible';
    }
  }
}
