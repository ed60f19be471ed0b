// A blob filled piece by piece: the browser takes each piece in as it is
// added, so building a large blob overlaps the work that makes its bytes and
// the page lets go of every piece once taken, instead of holding all of them
// and copying them into a blob at the end.
export class StreamedBlob {
  private controller!: ReadableStreamDefaultController<Uint8Array>;
  private readonly blob: Promise<Blob>;

  constructor(type: string) {
    const stream = new ReadableStream<Uint8Array>({ start: (controller) => void (this.controller = controller) });
    this.blob = new Response(stream, { headers: { 'Content-Type': type } }).blob();
    this.blob.catch(() => undefined);
  }

  /** Appends a piece; the caller must not change it afterwards. */
  add(piece: Uint8Array): void {
    this.controller.enqueue(piece);
  }

  /** The blob of every piece added. */
  close(): Promise<Blob> {
    this.controller.close();
    return this.blob;
  }

  /** Gives up on the blob and lets go of the pieces added (nothing once closed). */
  abandon(): void {
    this.controller.error(new Error('blob abandoned'));
  }
}
