// Photos dropped on ziv go to the create flow.
import { useState } from 'react';
import { handOverPhoto, isDroppablePhoto } from './assistant';
import type { Mood } from './figure/whale-stage';
import type { BubbleAction } from './use-bubble';

export interface DropHost {
  compact: boolean;
  say(text: string, mood: Mood, actions?: BubbleAction[], ms?: number): void;
  mood(mood: Mood): void;
  closePanel(): void;
}

const carriesFiles = (event: React.DragEvent) => [...event.dataTransfer.types].includes('Files');

export function usePhotoDrop(host: DropHost) {
  const [over, setOver] = useState(false);

  const onDragOver = (event: React.DragEvent) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    if (!over) {
      setOver(true);
      host.mood('excited');
    }
  };

  const onDragLeave = (event: React.DragEvent) => {
    if (!(event.currentTarget as Element).contains(event.relatedTarget as Node | null)) setOver(false);
  };

  const onDrop = (event: React.DragEvent) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    setOver(false);
    const files = [...event.dataTransfer.files];
    const photo = files.find(isDroppablePhoto);
    if (!photo) {
      if (files.length > 0) host.say('这个我传不了哦：请给我 20MB 以内的 jpg、png、webp 或 heic 照片～', 'worry');
      else host.say('没接住…再拖一次试试？', 'worry');
      return;
    }
    const answer = handOverPhoto(photo);
    if (answer === 'busy') return host.say('上一张还在显影中，等它好了再给我下一张吧～', 'worry');
    if (answer !== 'started') return host.say('现在没法上传，稍后再试一次吧～', 'sad');
    if (host.compact) host.closePanel();
    const text = files.length > 1 ? '收到！我先把第一张传到云端显影，其他的等它好了再给我～' : '收到！我这就把照片传到云端显影～';
    host.say(text, 'excited', [], 6000);
  };

  return { over, handlers: { onDragOver, onDragEnter: onDragOver, onDragLeave, onDrop } };
}
