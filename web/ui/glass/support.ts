// Whether SVG filters work as backdrop filters (Chromium engines, not Firefox
// or WebKit); elsewhere glass falls back to a frosted blur.

let supported: boolean | undefined;

export function supportsSvgBackdrop(): boolean {
  if (supported !== undefined) return supported;
  try {
    const ua = navigator.userAgent;
    supported =
      /Chrom(e|ium)\//.test(ua) && !/Firefox\//.test(ua) && CSS.supports('backdrop-filter', 'url(#glass) blur(1px)');
  } catch {
    supported = false;
  }
  return supported;
}
