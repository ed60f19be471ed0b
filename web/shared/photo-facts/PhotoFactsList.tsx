// The facts rows of a work's photo; reads and geocodes them once per work.
import { useEffect, useState } from 'react';
import { readPhotoFacts } from './exif';
import { photoFactsRows } from './facts-rows';
import { reverseGeocode } from './geocode';
import type { PhotoFacts } from './photo-facts';
import './photo-facts.css';

/** The parts of a work the list needs. */
export interface FactsWork {
  id: string;
  /** absent: not read yet; null: the photo has no facts */
  photo?: PhotoFacts | null;
}

export interface PhotoFactsListProps {
  work: FactsWork;
  /** The work's stored original photo. */
  loadOriginal: (workId: string) => Promise<Blob | null | undefined>;
  /** Stores the facts in the work's record. */
  savePhoto: (workId: string, photo: PhotoFacts | null) => Promise<void> | void;
}

function isOnline(): boolean {
  return globalThis.navigator?.onLine !== false;
}

export function PhotoFactsList({ work, loadOriginal, savePhoto }: PhotoFactsListProps) {
  const [facts, setFacts] = useState<PhotoFacts | null | undefined>(work.photo);

  useEffect(() => {
    let live = true;
    const run = async () => {
      let current = work.photo;
      if (current === undefined) {
        const original = await loadOriginal(work.id).catch(() => undefined);
        if (!original) return;
        current = await readPhotoFacts(original);
        await savePhoto(work.id, current);
        if (live) setFacts(current);
      }
      if (current && current.lat !== undefined && current.lon !== undefined && current.place === undefined && isOnline()) {
        const place = await reverseGeocode(current.lat, current.lon);
        if (place === undefined) return;
        const withPlace = { ...current, place };
        await savePhoto(work.id, withPlace);
        if (live) setFacts(withPlace);
      }
    };
    setFacts(work.photo);
    run().catch(() => undefined);
    return () => {
      live = false;
    };
  }, [work.id, work.photo, loadOriginal, savePhoto]);

  const rows = photoFactsRows(facts);
  if (!rows.length) return null;
  return (
    <dl className="photo-facts">
      {rows.map((row) => (
        <div key={row.label} style={{ display: 'contents' }}>
          <dt>{row.label}</dt>
          <dd>{row.value}</dd>
        </div>
      ))}
    </dl>
  );
}
