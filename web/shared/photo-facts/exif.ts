// EXIF facts from JPEG, PNG (eXIf), WebP (EXIF) and HEIC files.
import type { PhotoFacts } from './photo-facts';

const TYPE_SIZES: Record<number, number> = { 1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 7: 1, 9: 4, 10: 8 };

const TAG = {
  make: 271,
  model: 272,
  dateTime: 306,
  exifPointer: 34665,
  gpsPointer: 34853,
  exposure: 33434,
  fNumber: 33437,
  iso: 34855,
  dateTimeOriginal: 36867,
  focal: 37386,
  focal35: 41989,
  lens: 42036,
  latitudeRef: 1,
  latitude: 2,
  longitudeRef: 3,
  longitude: 4,
} as const;

function isTiffHeader(bytes: Uint8Array, p: number): boolean {
  if (p + 4 > bytes.length) return false;
  const [a, b, c, d] = [bytes[p], bytes[p + 1], bytes[p + 2], bytes[p + 3]];
  return (a === 0x49 && b === 0x49 && c === 0x2a && d === 0) || (a === 0x4d && b === 0x4d && c === 0 && d === 0x2a);
}

function matchesAscii(bytes: Uint8Array, p: number, text: string): boolean {
  for (let i = 0; i < text.length; i++) if (bytes[p + i] !== text.charCodeAt(i)) return false;
  return true;
}

/** Offset of the first TIFF structure behind an EXIF marker, or -1. */
export function findTiffStart(bytes: Uint8Array): number {
  for (let p = 0; p <= bytes.length - 11; p++) {
    const first = bytes[p];
    if (first === 0x45 && matchesAscii(bytes, p, 'Exif') && bytes[p + 4] === 0 && bytes[p + 5] === 0 && isTiffHeader(bytes, p + 6)) return p + 6;
    if (first === 0x65 && matchesAscii(bytes, p, 'eXIf') && isTiffHeader(bytes, p + 4)) return p + 4;
    if (first === 0x45 && matchesAscii(bytes, p, 'EXIF') && isTiffHeader(bytes, p + 8)) return p + 8;
  }
  return -1;
}

interface Entry {
  type: number;
  count: number;
  /** Offset of the value bytes within the TIFF. */
  at: number;
}

type Ifd = Map<number, Entry>;

class TiffReader {
  private readonly view: DataView;
  private readonly little: boolean;

  constructor(private readonly bytes: Uint8Array) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.little = bytes[0] === 0x49;
  }

  u16(o: number): number {
    return this.view.getUint16(o, this.little);
  }

  u32(o: number): number {
    return this.view.getUint32(o, this.little);
  }

  ifd(o: number): Ifd {
    const entries: Ifd = new Map();
    if (!(o > 0) || o + 2 > this.bytes.length) return entries;
    const count = this.u16(o);
    for (let i = 0; i < count; i++) {
      const e = o + 2 + i * 12;
      if (e + 12 > this.bytes.length) break;
      const type = this.u16(e + 2);
      const n = this.u32(e + 4);
      const size = (TYPE_SIZES[type] ?? 1) * n;
      entries.set(this.u16(e), { type, count: n, at: size <= 4 ? e + 8 : this.u32(e + 8) });
    }
    return entries;
  }

  text(entry: Entry | undefined): string | undefined {
    if (!entry || entry.at >= this.bytes.length) return undefined;
    const end = Math.min(this.bytes.length, entry.at + entry.count);
    let stop = entry.at;
    while (stop < end && this.bytes[stop] !== 0) stop++;
    const value = new TextDecoder().decode(this.bytes.subarray(entry.at, stop)).trim();
    return value || undefined;
  }

  number(entry: Entry | undefined, index = 0): number | undefined {
    if (!entry || index >= entry.count) return undefined;
    const size = TYPE_SIZES[entry.type] ?? 1;
    const o = entry.at + index * size;
    if (o < 0 || o + size > this.bytes.length) return undefined;
    switch (entry.type) {
      case 3:
        return this.u16(o);
      case 4:
        return this.u32(o);
      case 5:
      case 10: {
        const signed = entry.type === 10;
        const num = signed ? this.view.getInt32(o, this.little) : this.u32(o);
        const den = signed ? this.view.getInt32(o + 4, this.little) : this.u32(o + 4);
        return den === 0 ? undefined : num / den;
      }
      default:
        return undefined;
    }
  }
}

const DATE = /^(\d{4}):(\d{2}):(\d{2})[ T](\d{2}):(\d{2})/;

function takenFrom(text: string | undefined): string | undefined {
  const match = DATE.exec(text ?? '');
  if (!match || match[1] === '0000') return undefined;
  return `${match[1]}-${match[2]}-${match[3]} ${match[4]}:${match[5]}`;
}

function coordinate(tiff: TiffReader, entry: Entry | undefined): number | undefined {
  const degrees = tiff.number(entry, 0);
  if (degrees === undefined) return undefined;
  return degrees + (tiff.number(entry, 1) ?? 0) / 60 + (tiff.number(entry, 2) ?? 0) / 3600;
}

const round5 = (value: number) => Math.round(value * 1e5) / 1e5;

function gpsFacts(tiff: TiffReader, gps: Ifd): Pick<PhotoFacts, 'lat' | 'lon'> {
  const lat = coordinate(tiff, gps.get(TAG.latitude));
  const lon = coordinate(tiff, gps.get(TAG.longitude));
  if (lat === undefined || lon === undefined || (lat === 0 && lon === 0)) return {};
  const south = tiff.text(gps.get(TAG.latitudeRef)) === 'S';
  const west = tiff.text(gps.get(TAG.longitudeRef)) === 'W';
  return { lat: round5(south ? -lat : lat), lon: round5(west ? -lon : lon) };
}

function factsFromTiff(bytes: Uint8Array): PhotoFacts | null {
  const tiff = new TiffReader(bytes);
  const ifd0 = tiff.ifd(tiff.u32(4));
  const exif = tiff.ifd(tiff.number(ifd0.get(TAG.exifPointer)) ?? 0);
  const gps = tiff.ifd(tiff.number(ifd0.get(TAG.gpsPointer)) ?? 0);
  const focal35 = tiff.number(exif.get(TAG.focal35));
  const facts: PhotoFacts = {
    taken: takenFrom(tiff.text(exif.get(TAG.dateTimeOriginal)) ?? tiff.text(ifd0.get(TAG.dateTime))),
    make: tiff.text(ifd0.get(TAG.make)),
    model: tiff.text(ifd0.get(TAG.model)),
    lens: tiff.text(exif.get(TAG.lens)),
    focal: tiff.number(exif.get(TAG.focal)),
    focal35: focal35 === 0 ? undefined : focal35,
    fNumber: tiff.number(exif.get(TAG.fNumber)),
    exposure: tiff.number(exif.get(TAG.exposure)),
    iso: tiff.number(exif.get(TAG.iso)),
    ...gpsFacts(tiff, gps),
  };
  const present = Object.entries(facts).filter(([, value]) => value !== undefined && !(typeof value === 'number' && Number.isNaN(value)));
  return present.length ? (Object.fromEntries(present) as PhotoFacts) : null;
}

/** Extracts EXIF facts from raw file bytes; null when there are none or on any error. */
export function photoFactsFromBytes(bytes: Uint8Array): PhotoFacts | null {
  try {
    const start = findTiffStart(bytes);
    return start < 0 ? null : factsFromTiff(bytes.subarray(start));
  } catch {
    return null;
  }
}

export async function readPhotoFacts(blob: Blob): Promise<PhotoFacts | null> {
  try {
    return photoFactsFromBytes(new Uint8Array(await blob.arrayBuffer()));
  } catch {
    return null;
  }
}
