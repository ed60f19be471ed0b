// The studio's render-quality picker in the move card's title row.
import { SegmentedControl, type SegmentOption } from '../../ui/SegmentedControl';
import { setRenderChoice, TIER_LABELS, type RenderChoice, type RenderTier } from './render-choice';
import { useRenderChoice } from './use-render-choice';

interface Props {
  /** True while a video is exported. */
  disabled?: boolean;
  /** The viewer's current pixel ratio, once published. */
  pixelRatio?: number | null;
  /** The tier of the viewer's profile, once the viewer has loaded. */
  loadedTier?: RenderTier | null;
}

function options(choice: RenderChoice, loadedTier: RenderTier | null | undefined): SegmentOption<RenderChoice>[] {
  const autoLabel = choice === 'auto' && loadedTier ? `自动·${TIER_LABELS[loadedTier]}` : '自动';
  return [
    { value: 'auto', label: autoLabel, title: '按硬件自动选择' },
    { value: 'ultra', label: '极致', title: '独显，最高 2.5× 超采样，导出 2560 宽 60fps' },
    { value: 'high', label: '高', title: '超采样，导出 1920 宽' },
    { value: 'mid', label: '均衡', title: '导出 1920 宽' },
    { value: 'low', label: '流畅', title: '导出 1280 宽' },
  ];
}

export function StudioQualityControl({ disabled = false, pixelRatio, loadedTier }: Props) {
  const choice = useRenderChoice();
  const title = pixelRatio != null ? `当前渲染倍率 ${pixelRatio.toFixed(2)}×` : undefined;
  return (
    <SegmentedControl
      options={options(choice, loadedTier)}
      value={choice}
      onChange={setRenderChoice}
      label="画质"
      disabled={disabled}
      title={title}
    />
  );
}
