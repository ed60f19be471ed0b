// The create page's drop area: a label over a hidden file input.
import { useRef, useState, type DragEvent } from 'react';
import './intake.css';

export interface PhotoDropZoneProps {
  onFile: (file: File) => void;
  disabled?: boolean;
}

export function PhotoDropZone({ onFile, disabled = false }: PhotoDropZoneProps) {
  const [dragging, setDragging] = useState(false);
  const depth = useRef(0);

  const enter = (event: DragEvent) => {
    event.preventDefault();
    depth.current += 1;
    setDragging(true);
  };
  const leave = (event: DragEvent) => {
    event.preventDefault();
    depth.current = Math.max(0, depth.current - 1);
    if (depth.current === 0) setDragging(false);
  };
  const drop = (event: DragEvent) => {
    event.preventDefault();
    depth.current = 0;
    setDragging(false);
    const file = event.dataTransfer?.files?.[0];
    if (file && !disabled) onFile(file);
  };

  return (
    <label
      className={`photo-drop-zone${dragging ? ' is-dragging' : ''}`}
      aria-disabled={disabled}
      onDragEnter={enter}
      onDragOver={(event) => event.preventDefault()}
      onDragLeave={leave}
      onDrop={drop}
    >
      <input
        type="file"
        accept="image/*,.heic"
        hidden
        disabled={disabled}
        onChange={(event) => {
          const file = event.currentTarget.files?.[0];
          event.currentTarget.value = '';
          if (file) onFile(file);
        }}
      />
      <span className="photo-drop-zone__title">{dragging ? '松手即可显影' : '拖拽照片到这里'}</span>
      <span className="photo-drop-zone__hint">
        {dragging ? '松开鼠标，上传并开始重建' : '或轻点选择 · 支持 jpg / png / webp / heic · 超过 20MB 自动压缩'}
      </span>
      <span className="photo-drop-zone__button">选择照片</span>
    </label>
  );
}
