// Builds small EXIF blocks and wraps them into JPEG, PNG, WebP and HEIC-like files for tests.

export type TagValue = { ascii: string } | { short: number[] } | { long: number[] } | { rational: Array<[number, number]> } | { srational: Array<[number, number]> };

export interface ExifLayout {
  ifd0?: Record<number, TagValue>;
  exif?: Record<number, TagValue>;
  gps?: Record<number, TagValue>;
  bigEndian?: boolean;
}

const TYPE = { ascii: 2, short: 3, long: 4, rational: 5, srational: 10 } as const;

function encodeValue(value: TagValue, little: boolean): { type: number; count: number; bytes: Uint8Array } {
  const write = (size: number, fill: (view: DataView) => void) => {
    const bytes = new Uint8Array(size);
    fill(new DataView(bytes.buffer));
    return bytes;
  };
  if ('ascii' in value) {
    const text = new TextEncoder().encode(`${value.ascii}\0`);
    return { type: TYPE.ascii, count: text.length, bytes: text };
  }
  if ('short' in value) return { type: TYPE.short, count: value.short.length, bytes: write(value.short.length * 2, (v) => value.short.forEach((n, i) => v.setUint16(i * 2, n, little))) };
  if ('long' in value) return { type: TYPE.long, count: value.long.length, bytes: write(value.long.length * 4, (v) => value.long.forEach((n, i) => v.setUint32(i * 4, n, little))) };
  const pairs = 'rational' in value ? value.rational : value.srational;
  const signed = 'srational' in value;
  return {
    type: signed ? TYPE.srational : TYPE.rational,
    count: pairs.length,
    bytes: write(pairs.length * 8, (v) =>
      pairs.forEach(([num, den], i) => {
        if (signed) {
          v.setInt32(i * 8, num, little);
          v.setInt32(i * 8 + 4, den, little);
        } else {
          v.setUint32(i * 8, num, little);
          v.setUint32(i * 8 + 4, den, little);
        }
      }),
    ),
  };
}

/** A TIFF structure (starting with II or MM) holding the given tags. */
export function buildTiff(layout: ExifLayout): Uint8Array {
  const little = !layout.bigEndian;
  const out: number[] = [];
  const u16 = (n: number) => (little ? [n & 0xff, n >> 8] : [n >> 8, n & 0xff]);
  const u32 = (n: number) => (little ? [n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff, n >>> 24] : [n >>> 24, (n >> 16) & 0xff, (n >> 8) & 0xff, n & 0xff]);
  out.push(...(little ? [0x49, 0x49] : [0x4d, 0x4d]), ...u16(42), ...u32(8));

  const writeIfd = (tags: Record<number, TagValue>, pointers: number[]) => {
    const entries = Object.entries(tags).map(([tag, value]) => ({ tag: Number(tag), ...encodeValue(value, little) }));
    for (const tag of pointers) entries.push({ tag, type: TYPE.long, count: 1, bytes: new Uint8Array(4) });
    entries.sort((a, b) => a.tag - b.tag);
    const start = out.length;
    let extra = start + 2 + entries.length * 12 + 4;
    const tail: number[] = [];
    const pointerSlots: Array<[number, number]> = [];
    out.push(...u16(entries.length));
    for (const entry of entries) {
      out.push(...u16(entry.tag), ...u16(entry.type), ...u32(entry.count));
      if (pointers.includes(entry.tag)) {
        pointerSlots.push([out.length, entry.tag]);
        out.push(0, 0, 0, 0);
      } else if (entry.bytes.length <= 4) {
        out.push(...entry.bytes, ...new Array(4 - entry.bytes.length).fill(0));
      } else {
        out.push(...u32(extra));
        tail.push(...entry.bytes);
        extra += entry.bytes.length;
      }
    }
    out.push(0, 0, 0, 0);
    out.push(...tail);
    return pointerSlots;
  };

  const slots = writeIfd(layout.ifd0 ?? {}, [...(layout.exif ? [34665] : []), ...(layout.gps ? [34853] : [])]);
  for (const [slot, tag] of slots) {
    const offset = out.length;
    out.splice(slot, 4, ...u32(offset));
    writeIfd((tag === 34665 ? layout.exif : layout.gps) ?? {}, []);
  }
  return Uint8Array.from(out);
}

const ascii = (text: string) => Array.from(new TextEncoder().encode(text));

export function jpegWithExif(tiff: Uint8Array): Uint8Array {
  const length = tiff.length + 8;
  return Uint8Array.from([0xff, 0xd8, 0xff, 0xe1, length >> 8, length & 0xff, ...ascii('Exif'), 0, 0, ...tiff, 0xff, 0xd9]);
}

export function pngWithExif(tiff: Uint8Array): Uint8Array {
  const be32 = (n: number) => [n >>> 24, (n >> 16) & 0xff, (n >> 8) & 0xff, n & 0xff];
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  const ihdr = [...be32(13), ...ascii('IHDR'), ...be32(1), ...be32(1), 8, 2, 0, 0, 0, 0, 0, 0, 0];
  return Uint8Array.from([...signature, ...ihdr, ...be32(tiff.length), ...ascii('eXIf'), ...tiff, 0, 0, 0, 0, ...be32(0), ...ascii('IEND'), 0, 0, 0, 0]);
}

export function webpWithExif(tiff: Uint8Array): Uint8Array {
  const le32 = (n: number) => [n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff, n >>> 24];
  const body = [...ascii('WEBP'), ...ascii('VP8X'), ...le32(10), 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, ...ascii('EXIF'), ...le32(tiff.length), ...tiff];
  return Uint8Array.from([...ascii('RIFF'), ...le32(body.length), ...body]);
}

/** An ISO-BMFF file whose item data holds an Exif block as HEIC stores it. */
export function heicWithExif(tiff: Uint8Array): Uint8Array {
  const be32 = (n: number) => [n >>> 24, (n >> 16) & 0xff, (n >> 8) & 0xff, n & 0xff];
  const ftyp = [...be32(24), ...ascii('ftypheic'), 0, 0, 0, 0, ...ascii('mif1heic')];
  const payload = [0, 0, 0, 6, ...ascii('Exif'), 0, 0, ...tiff];
  return Uint8Array.from([...ftyp, ...be32(payload.length + 8), ...ascii('mdat'), ...payload]);
}
