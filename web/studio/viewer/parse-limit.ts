// One time limit over every wait between handing the bytes to the renderer
// and the first sorted frame: parsing, shader compilation and the first depth
// sort. A wait fails once the limit has passed, or at once when the load is
// failed from outside (a lost WebGL context).
export class ParseLimit {
  private readonly timer: number;
  private readonly failed: Promise<never>;
  private reject!: (error: Error) => void;

  constructor(ms: number, message: string) {
    this.failed = new Promise<never>((_, reject) => {
      this.reject = reject;
    });
    // Only the waits report the failure.
    this.failed.catch(() => undefined);
    this.timer = window.setTimeout(() => this.reject(new Error(message)), ms);
  }

  /** Settles as `step` does, unless the limit fails first. */
  within<T>(step: Promise<T>): Promise<T> {
    return Promise.race([step, this.failed]);
  }

  /** Fails the current and every later wait with `error`. */
  fail(error: Error): void {
    this.reject(error);
  }

  clear(): void {
    window.clearTimeout(this.timer);
  }
}
