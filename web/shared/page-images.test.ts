import { describe, expect, it } from 'vitest';
import { registerPageImage, registeredPageImages } from './page-images';

// the registry only keys and hands back what it is given
const element = (name: string) => ({ name }) as unknown as Element;
const image = (src: string) => ({ src }) as HTMLImageElement;

describe('page-image registry', () => {
  it('lists each element once, with its latest image and label', () => {
    const studio = element('studio');
    const undoFirst = registerPageImage(studio, image('a'), '旧');
    const undoSecond = registerPageImage(studio, image('b'), '新');
    expect(registeredPageImages()).toEqual([{ element: studio, image: image('b'), label: '新' }]);
    // an undo from a replaced registration leaves the newer one alone
    undoFirst();
    expect(registeredPageImages()).toHaveLength(1);
    undoSecond();
    expect(registeredPageImages()).toEqual([]);
  });
});
