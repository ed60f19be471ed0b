import { describe, expect, it } from 'vitest';
import { photoFactsRows } from './facts-rows';
import type { PhotoFacts } from './photo-facts';

const row = (facts: PhotoFacts, label: string) => photoFactsRows(facts).find((r) => r.label === label)?.value;

describe('photoFactsRows', () => {
  it.each<[string, PhotoFacts, string, string | undefined]>([
    ['coordinates without a place', { lat: 22.28067, lon: 114.159 }, '地点', '22.2807°N 114.1590°E'],
    ['south-west coordinates', { lat: -33.86667, lon: -70.5 }, '地点', '33.8667°S 70.5000°W'],
    ['a place wins over coordinates', { lat: 1, lon: 2, place: '香港 · 中西区' }, '地点', '香港 · 中西区'],
    ['make and model', { make: 'Apple', model: 'iPhone 15 Pro' }, '器材', 'Apple iPhone 15 Pro'],
    ['a model that begins with the make', { make: 'Canon', model: 'canon EOS R5' }, '器材', 'canon EOS R5'],
    ['a model without make', { model: 'X100V' }, '器材', 'X100V'],
    ['focal35 wins', { focal35: 26, focal: 6.86 }, '参数', '26mm 等效'],
    ['focal with one decimal', { focal: 6.86 }, '参数', '6.9mm'],
    ['short exposure', { exposure: 0.004 }, '参数', '1/250s'],
    ['long exposure', { exposure: 2.5 }, '参数', '2.5s'],
    ['whole seconds without a trailing zero', { exposure: 2 }, '参数', '2s'],
    ['all settings in order', { focal: 50, fNumber: 1.8, exposure: 0.01, iso: 200 }, '参数', '50mm · f/1.8 · 1/100s · ISO 200'],
    ['time', { taken: '2024-05-01 18:30' }, '拍摄时间', '2024-05-01 18:30'],
    ['no place at all', { make: 'X' }, '地点', undefined],
  ])('%s', (_name, facts, label, value) => {
    expect(row(facts, label)).toBe(value);
  });

  it('keeps the row order and shows nothing for no facts', () => {
    expect(photoFactsRows({ iso: 1, taken: 't', lat: 1, lon: 1, make: 'A', model: 'B' }).map((r) => r.label)).toEqual(['地点', '拍摄时间', '器材', '参数']);
    expect(photoFactsRows(null)).toEqual([]);
  });
});
