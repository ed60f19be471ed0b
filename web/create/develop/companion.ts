// The create flow's meeting points with the companion: moments it may react
// to, and photos it offers for development.
import { createStore } from '../store';

export type CompanionMoment = { kind: 'upload'; file: File } | { kind: 'developed' };
export type OfferAnswer = 'started' | 'busy' | 'unavailable';

interface CompanionOffer {
  file: File;
  answer: (result: OfferAnswer) => void;
}

export function dispatchCompanionMoment(detail: CompanionMoment): void {
  try {
    window.dispatchEvent(new CustomEvent('companion:moment', { detail }));
  } catch {
    // nobody needs to hear about a moment
  }
}

/** Whether the create page is busy, and a photo handed to it by the companion. */
export interface CreateSession {
  busy: boolean;
  incoming: File | null;
}

export const createSession = createStore<CreateSession>(
  { busy: false, incoming: null },
  (a, b) => a.busy === b.busy && a.incoming === b.incoming,
);

/** The page root keeps the create page mounted while this holds. */
export const keepCreateMounted = (session: CreateSession) => session.busy || session.incoming !== null;

/**
 * The page root's answer to `companion:upload`: "busy" while a development
 * runs, else the photo goes to the create page, which is opened.
 */
export function installCompanionUploadHandler(openCreatePage: () => void): () => void {
  const onOffer = (event: Event) => {
    const offer = (event as CustomEvent<CompanionOffer>).detail;
    if (!offer?.file || typeof offer.answer !== 'function') return;
    if (createSession.get().busy) return offer.answer('busy');
    createSession.update({ incoming: offer.file });
    openCreatePage();
    offer.answer('started');
  };
  window.addEventListener('companion:upload', onOffer);
  return () => window.removeEventListener('companion:upload', onOffer);
}
