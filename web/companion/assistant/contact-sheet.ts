// Several page images travel as one contact sheet: two per row, each fitted
// into its cell and captioned with its number.

export const SHEET_WIDTH = 1536;
export const ROW_HEIGHT = 384;
const COLUMN_WIDTH = 768;
const FIT_WIDTH = 744;
const FIT_HEIGHT = 340;

export interface SheetCell {
  x: number;
  y: number;
  width: number;
  height: number;
  captionX: number;
  captionY: number;
}

export const sheetHeight = (count: number) => Math.ceil(count / 2) * ROW_HEIGHT;

export function sheetCell(index: number, width: number, height: number): SheetCell {
  const column = index % 2;
  const row = Math.floor(index / 2);
  const scale = Math.min(FIT_WIDTH / width, FIT_HEIGHT / height);
  const fitted = { width: Math.round(width * scale), height: Math.round(height * scale) };
  return {
    x: column * COLUMN_WIDTH + Math.round((COLUMN_WIDTH - fitted.width) / 2),
    y: row * ROW_HEIGHT + 12,
    ...fitted,
    captionX: column * COLUMN_WIDTH + 18,
    captionY: row * ROW_HEIGHT + 375,
  };
}

/** Draws the sheet; the caller encodes it. */
export function drawContactSheet(images: HTMLImageElement[]): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = SHEET_WIDTH;
  canvas.height = sheetHeight(images.length);
  const context = canvas.getContext('2d');
  if (!context) return canvas;
  context.fillStyle = '#f4f2eb';
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.font = '20px sans-serif';
  context.fillStyle = '#20241d';
  images.forEach((image, index) => {
    const cell = sheetCell(index, image.naturalWidth, image.naturalHeight);
    context.drawImage(image, cell.x, cell.y, cell.width, cell.height);
    context.fillText(`图 ${index + 1}`, cell.captionX, cell.captionY);
  });
  return canvas;
}
