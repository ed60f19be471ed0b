import { useEffect, useState } from 'react';
import { SegmentedControl, type SegmentOption } from '../../ui';
import {
  RENDER_CHOICE_EVENT, RENDER_TIERS, renderChoice, setRenderChoice, TIER_LABELS, type RenderChoice, type RenderTier,
} from '../../shared/tiers';

const TOOLTIPS: Record<RenderChoice, string> = {
  auto: '按硬件自动选择',
  ultra: '独显，最高 2.5× 超采样，导出 2560 宽 60fps',
  high: '超采样，导出 1920 宽',
  mid: '导出 1920 宽',
  low: '导出 1280 宽',
};

interface Props {
  /** Tier and pixel ratio the viewer published, once loaded. */
  published: { tier: RenderTier; ratio: number } | null;
  disabled: boolean;
}

/** The studio's render-quality picker in the move card's title row. */
export function QualityControl({ published, disabled }: Props) {
  const [choice, setChoice] = useState<RenderChoice>(renderChoice);
  useEffect(() => {
    const refresh = () => setChoice(renderChoice());
    window.addEventListener(RENDER_CHOICE_EVENT, refresh);
    return () => window.removeEventListener(RENDER_CHOICE_EVENT, refresh);
  }, []);
  // The tier the hardware picked is named only while the choice is automatic.
  const autoLabel = choice === 'auto' && published ? `自动·${TIER_LABELS[published.tier]}` : '自动';
  const options: SegmentOption<RenderChoice>[] = (['auto', ...RENDER_TIERS] as RenderChoice[]).map((c) => ({
    value: c,
    label: c === 'auto' ? autoLabel : TIER_LABELS[c],
    title: TOOLTIPS[c],
  }));
  return (
    <SegmentedControl
      className="quality-control"
      options={options}
      value={choice}
      onChange={setRenderChoice}
      label="画质"
      disabled={disabled}
      title={published ? `当前渲染倍率 ${published.ratio.toFixed(2)}×` : undefined}
    />
  );
}
