/**
 * The sculpture's random numbers: a 32-bit linear congruential generator, so
 * the same captures and seed give the same strokes in every engine.
 */
export class Lcg {
  private state: number;

  constructor(seed: number) {
    this.state = seed >>> 0 || 1;
  }

  /** Next number in [0, 1). */
  next(): number {
    this.state = (Math.imul(1664525, this.state) + 1013904223) >>> 0;
    return this.state / 4294967296;
  }
}
