// Mounts the animated backdrop once the workspace is entered (or while the
// landing hands over to it), unless the render tier is "low". It animates
// only in the workspace, outside the studio and while no development runs.
import { usePageState } from '../../shared/page-store';
import { useTheme } from '../../shared/theme';
import { renderProfile, useRenderChoice } from '../../shared/tiers';
import { RayBackdrop } from './RayBackdrop';

export function WorkspaceBackdrop() {
  const { entered, showcaseMotion, page, developing } = usePageState();
  const theme = useTheme();
  const tier = renderProfile(useRenderChoice()).tier;
  if ((!entered && showcaseMotion !== 'enter') || tier === 'low') return null;
  return <RayBackdrop key={tier} theme={theme} active={entered && page !== 'studio' && !developing} shown={entered} tier={tier} />;
}
