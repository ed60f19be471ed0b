// The copy of the work records in local storage: a fallback when the
// database cannot be read, and the channel other windows hear changes on.
import { isValidWorkSource, normalizeWork, type WorkRecord } from './work-record';

export const LOCAL_COPY_KEY = 'nelva-gallery-v1';

function readRaw(): unknown[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(LOCAL_COPY_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

function writeAll(records: unknown[]): void {
  try {
    localStorage.setItem(LOCAL_COPY_KEY, JSON.stringify(records));
  } catch {
    // storage full or unavailable: the database still holds the records
  }
}

export function readLocalCopy(): WorkRecord[] {
  return readRaw().filter(isValidWorkSource).map((raw) => normalizeWork(raw as object));
}

// Old entries may lack an id: compare the id their fields give.
const otherThan = (id: string) => (raw: unknown) => !isValidWorkSource(raw) || normalizeWork(raw as object).id !== id;

/** Puts the record first and keeps every other record after it. */
export function mirrorToLocalCopy(record: WorkRecord): void {
  writeAll([record, ...readRaw().filter(otherThan(record.id))]);
}

export function removeFromLocalCopy(id: string): void {
  writeAll(readRaw().filter(otherThan(id)));
}
