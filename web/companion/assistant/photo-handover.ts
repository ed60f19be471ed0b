// Photos dropped on the mascot go to the create flow, which answers at once
// whether it took the photo.

export type HandOverAnswer = 'started' | 'busy' | 'unavailable';
export type CompanionMoment = { kind: 'upload'; file: File } | { kind: 'developed' };

export const DROPPABLE_BYTES = 52_428_800;

export function isDroppablePhoto(file: Pick<File, 'type' | 'name' | 'size'>): boolean {
  return (file.type.startsWith('image/') || file.name.toLowerCase().endsWith('.heic')) && file.size <= DROPPABLE_BYTES;
}

/** Offers the photo through "companion:upload"; "unavailable" when nobody answers. */
export function handOverPhoto(file: File): HandOverAnswer {
  let answer: HandOverAnswer = 'unavailable';
  const reply = (result: HandOverAnswer) => {
    answer = result;
  };
  window.dispatchEvent(new CustomEvent('companion:upload', { detail: { file, answer: reply } }));
  return answer;
}

export function announceMoment(detail: CompanionMoment): void {
  window.dispatchEvent(new CustomEvent('companion:moment', { detail }));
}
