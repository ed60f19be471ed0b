import { describe, expect, it } from 'vitest';
import { DEFAULT_LOOK, LOOK_SLIDERS, lookFilter, parseLook } from './look';

describe('look settings', () => {
  it.each([
    ['{"exposure":3}', { ...DEFAULT_LOOK, exposure: 1.5 }],
    ['{"size":0.1,"contrast":"x","saturation":null}', { ...DEFAULT_LOOK, size: 0.6 }],
    ['{"size":1.3,"exposure":-0.4,"contrast":1.2,"saturation":0}', { size: 1.3, exposure: -0.4, contrast: 1.2, saturation: 0 }],
    ['not json', DEFAULT_LOOK],
    ['[1,2]', DEFAULT_LOOK],
    [null, DEFAULT_LOOK],
  ])('reads %s', (json, expected) => {
    expect(parseLook(json)).toEqual(expected);
  });

  it.each([
    [DEFAULT_LOOK, 'none'],
    [{ ...DEFAULT_LOOK, size: 2 }, 'none'],
    [{ ...DEFAULT_LOOK, exposure: 1 }, 'brightness(2.000) contrast(1.00) saturate(1.00)'],
    [{ size: 1, exposure: -0.5, contrast: 1.24, saturation: 0.35 }, 'brightness(0.707) contrast(1.24) saturate(0.35)'],
  ])('filters %j as %s', (look, filter) => {
    expect(lookFilter(look)).toBe(filter);
  });

  it('displays slider values', () => {
    const shown = LOOK_SLIDERS.map((s) => s.display(s.key === 'exposure' ? 0.5 : 1.234));
    expect(shown).toEqual(['1.23×', '+0.5 EV', '123%', '123%']);
    expect(LOOK_SLIDERS[1].display(-1)).toBe('-1.0 EV');
  });
});
