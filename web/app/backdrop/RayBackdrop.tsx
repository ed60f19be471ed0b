// The full-window animated backdrop behind the workspace; the page's CSS
// background stands in whenever it is not running.
import { useEffect, useRef, useState } from 'react';
import { devicePixelRatio, isIntegratedGpu, isSoftwareGpu, type RenderTier } from '../../shared/tiers';
import type { Theme } from '../../shared/theme';
import { prefersReducedMotion } from '../../ui/motion';
import { backdropQuality, type GpuClass } from './pacing';
import { startRayEngine, type RayEngine } from './ray-engine';
import './backdrop.css';

const ATTRIBUTE_DELAY_MS = 650;

interface Props {
  theme: Theme;
  active: boolean;
  shown?: boolean;
  tier?: RenderTier;
}

function gpuClass(): GpuClass {
  try {
    if (isSoftwareGpu()) return 'software';
    return isIntegratedGpu() ? 'integrated' : 'discrete';
  } catch {
    return 'discrete';
  }
}

/** Marks the root while the backdrop runs and is shown: set after a delay, removed at once. */
function useRunningAttribute(on: boolean): void {
  useEffect(() => {
    if (!on) return undefined;
    const root = document.documentElement;
    const timer = setTimeout(() => root.setAttribute('data-ray-backdrop', ''), ATTRIBUTE_DELAY_MS);
    return () => {
      clearTimeout(timer);
      root.removeAttribute('data-ray-backdrop');
    };
  }, [on]);
}

export function RayBackdrop({ theme, active, shown = active, tier = 'ultra' }: Props) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const engine = useRef<RayEngine | null>(null);
  const [off, setOff] = useState(false);
  const initial = useRef({ theme, active });

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return undefined;
    const started = startRayEngine(canvas, {
      quality: backdropQuality(tier, devicePixelRatio(), gpuClass()),
      dark: initial.current.theme === 'dark',
      active: initial.current.active,
      reduced: prefersReducedMotion(),
      onOff: () => setOff(true),
    });
    engine.current = started;
    return () => {
      started.stop();
      engine.current = null;
    };
  }, [tier]);

  useEffect(() => engine.current?.setActive(active), [active]);
  useEffect(() => engine.current?.themeChanged(theme === 'dark'), [theme]);
  useRunningAttribute(!off && shown);

  return <canvas ref={canvasRef} className="ray-backdrop" aria-hidden="true" data-shown={shown || undefined} hidden={off} />;
}
