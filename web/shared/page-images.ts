// Photos that pages offer to the assistant's page reading: each is tied to a
// page element (the reading takes it only while that element is visible) and
// carries a label saying what it shows.
import { useEffect, type RefObject } from 'react';

export interface PageImage {
  image: HTMLImageElement;
  label: string;
}

const registered = new Map<Element, PageImage>();

/** Registers an image for an element; the undo removes it only while it is still this entry. */
export function registerPageImage(element: Element, image: HTMLImageElement, label: string): () => void {
  const entry: PageImage = { image, label };
  registered.set(element, entry);
  return () => {
    if (registered.get(element) === entry) registered.delete(element);
  };
}

/** The registered images, each with the element it belongs to. */
export function registeredPageImages(): Array<PageImage & { element: Element }> {
  return [...registered].map(([element, entry]) => ({ element, ...entry }));
}

export const UPLOADED_PHOTO_LABEL = '当前作品的上传原图（不是三维视角截图）';

/**
 * Loads a photo from `url` and registers it for the element behind `owner`,
 * undone when the photo changes or the view closes.
 */
export function usePageImage(owner: RefObject<Element | null>, url: string | undefined, label: string): void {
  useEffect(() => {
    const element = owner.current;
    if (!element || !url) return;
    const image = new Image();
    image.crossOrigin = 'anonymous';
    image.decoding = 'async';
    image.src = url;
    return registerPageImage(element, image, label);
  }, [owner, url, label]);
}
