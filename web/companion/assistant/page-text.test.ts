import { describe, expect, it } from 'vitest';
import { sheetCell, sheetHeight, type SheetCell } from './contact-sheet';
import { capText, controlLine, refNumbering, scrollLine, TEXT_CUT_NOTE } from './page-text';
import { redact } from './redact';
import cases from './redaction-cases.json';

describe('redaction', () => {
  // The same cases check the reference service's copy of the rules.
  it.each(cases)('%s', (input, expected) => {
    expect(redact(input)).toBe(expected);
  });
});

describe('page text', () => {
  it('keeps whole pieces up to 8,000 characters, then what fits of the next and the cut note', () => {
    const pieces = ['a'.repeat(5000), 'b'.repeat(2000), 'c'.repeat(2000), 'never read'];
    const text = capText(pieces);
    const lines = text.split('\n');
    expect(lines.slice(0, 2)).toEqual(['a'.repeat(5000), 'b'.repeat(2000)]);
    expect(lines[2]).toBe('c'.repeat(8000 - 5000 - 2000 - 2));
    expect(lines[3]).toBe(TEXT_CUT_NOTE);
    expect(text.length - TEXT_CUT_NOTE.length - 1).toBe(8000);
    expect(text).not.toContain('never read');
  });

  it('trims pieces, drops empty ones and adds no note when all fits', () => {
    expect(capText(['  一 ', '', '\n', '二'])).toBe('一\n二');
  });

  it.each([
    [0, 0, '【滚动位置】整页可见'],
    [0, 8, '【滚动位置】整页可见'],
    [0, 1000, '【滚动位置】约 0%'],
    [333, 1000, '【滚动位置】约 33%'],
    [1000, 1000, '【滚动位置】约 100%'],
  ])('scroll line at %i of %i', (offset, scrollable, line) => {
    expect(scrollLine(offset, scrollable)).toBe(line);
  });

  it('writes control lines in the form the service reads', () => {
    expect(controlLine({ ref: 'c3', kind: '按钮', name: '开始显影', states: [] })).toBe('[c3] 按钮「开始显影」');
    expect(controlLine({ ref: 'c4', kind: '标签', name: '工作室', states: ['当前页', '已选中'] })).toBe('[c4] 标签「工作室」（当前页，已选中）');
  });

  it('numbers 80 controls and 30 headings, then refuses', () => {
    const next = refNumbering();
    const controls = Array.from({ length: 81 }, () => next(false));
    const headings = Array.from({ length: 31 }, () => next(true));
    expect([controls[0], controls[79], controls[80]]).toEqual(['c1', 'c80', null]);
    expect([headings[0], headings[29], headings[30]]).toEqual(['h1', 'h30', null]);
  });
});

// index, natural size, the cell it is drawn in
const contactSheetCases: Array<[number, number, number, SheetCell]> = [
  // wide: fills the 744 width
  [0, 1488, 340, { x: 12, y: 12, width: 744, height: 170, captionX: 18, captionY: 375 }],
  // tall, second column: fills the 340 height, centred in its column
  [1, 100, 200, { x: 768 + 299, y: 12, width: 170, height: 340, captionX: 786, captionY: 375 }],
  // third image starts the second row
  [2, 744, 340, { x: 12, y: 396, width: 744, height: 340, captionX: 18, captionY: 759 }],
];

describe('contact sheet', () => {
  it.each(contactSheetCases)('image %i of %ix%i', (index, width, height, cell) => {
    expect(sheetCell(index, width, height)).toEqual(cell);
  });

  it('has one 384-pixel row per two images', () => {
    expect([1, 2, 3, 8].map(sheetHeight)).toEqual([384, 384, 768, 1536]);
  });
});
