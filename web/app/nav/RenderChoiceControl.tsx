// The navigation bar's render-quality picker.
import { useState } from 'react';
import { SegmentedControl, type SegmentOption } from '../../ui/SegmentedControl';
import {
  autoRenderTier,
  richExperienceAllowed,
  setRenderChoice,
  TIER_LABELS,
  useRenderChoice,
  type RenderChoice,
} from '../../shared/tiers';

function options(): SegmentOption<RenderChoice>[] {
  return [
    { value: 'auto', label: '自动', title: `按硬件自动选择（当前：${TIER_LABELS[autoRenderTier()]}）` },
    { value: 'ultra', label: '极致', title: '独显：最高 2.5× 超采样、2560 宽 60fps 导出、光追界面' },
    { value: 'high', label: '高', title: '超采样预览，1920 宽导出' },
    { value: 'mid', label: '均衡', title: '1920 宽导出' },
    { value: 'low', label: '流畅', title: '核显或低功耗：1280 宽导出' },
  ];
}

export function RenderChoiceControl() {
  const choice = useRenderChoice();
  const [choices] = useState(options);
  if (!richExperienceAllowed()) return null;
  return (
    <div className="render-choice" data-no-drag>
      <span className="render-choice-caption">画质</span>
      <SegmentedControl options={choices} value={choice} onChange={setRenderChoice} label="画质" />
    </div>
  );
}
