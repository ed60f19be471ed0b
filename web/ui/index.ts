// Shared glass controls and motion helpers.
export { LiquidTabBar, type TabItem } from './LiquidTabBar';
export { SegmentedControl, type SegmentOption } from './SegmentedControl';
export { PillToggle, type PillOption } from './PillToggle';
export { GlassSurface } from './GlassSurface';
export { GlassBackdrop, BAR_LOOK, LENS_LOOK, type GlassLook } from './glass/GlassBackdrop';
export { refractionMap, displacementPixels, type RefractionOptions, type RefractionMap } from './glass/displacement';
export { supportsSvgBackdrop } from './glass/support';
export { installPressFeedback, simulateRelease, linearEasing, pressedScale } from './press-feedback';
export { captureFlip, playFlip, type FlipSnapshot } from './flip-list';
export { useFlipList } from './use-flip-list';
export { installParallax, parallaxShift } from './parallax';
export { ScalarSpring, EdgeSpring, integrateSpring, springCoefficients, smoothstep, ICON_SPRING, type SpringShape } from './springs';
export { EASE_OUT, DURATION, prefersReducedMotion, publishPointer } from './motion';
