import { describe, expect, it } from 'vitest';
import { displayDeviceName } from './device-name';
import { installTitle, progressPercent, sizeText, speedText, stepText } from './install-progress';

const MIB = 1_048_576;

describe('device names', () => {
  it.each([
    ['NVIDIA GeForce RTX 4090', 'GeForce RTX 4090'],
    ['nvidia GeForce RTX 4060 Laptop GPU', 'GeForce RTX 4060 笔记本'],
    ['GeForce RTX 3050  laptop gpu', 'GeForce RTX 3050 笔记本'],
    ['Quadro NVIDIA T1000', 'Quadro NVIDIA T1000'],
  ])('%s → %s', (device, shown) => expect(displayDeviceName(device)).toBe(shown));
});

describe('install progress', () => {
  it.each([
    [null, 0, '正在后台安装本机引擎 · 准备中', '正在准备'],
    [{ step: 1, steps: 4 }, 0, '正在后台安装本机引擎 · 1/4', '正在准备'],
    [{ step: 2, steps: 4, received: 50, total: 100, label: '下载模型', detail: 'sharp.pt' }, 38, '正在后台安装本机引擎 · 2/4', '下载模型 · sharp.pt'],
    [{ step: 3, steps: 0, total: 0, label: '解压' }, 100, '正在后台安装本机引擎 · 3/1', '解压'],
  ])('%j', (record, percent, title, step) => {
    expect(progressPercent(record)).toBe(percent);
    expect(installTitle(record)).toBe(title);
    expect(stepText(record)).toBe(step);
  });

  it.each([
    [{ received: 100 * MIB, total: 600 * MIB, speed: 2.5 * MIB }, '100 / 600 MB', '2.5 MB/s · 约 3 分钟'],
    [{ received: 590 * MIB, total: 600 * MIB, speed: 0.5 * MIB }, '590 / 600 MB', '0.5 MB/s · 约 20 秒'],
    [{ received: 10 * MIB, speed: MIB }, '', '1.0 MB/s'],
    [{ received: 10 * MIB, total: 20 * MIB }, '10 / 20 MB', ''],
  ])('sizes and speed of %j', (record, size, speed) => {
    expect(sizeText(record)).toBe(size);
    expect(speedText(record)).toBe(speed);
  });
});
