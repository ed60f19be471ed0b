// Line icons of the frame (24 × 24, current colour).
import type { ReactNode } from 'react';

function Icon({ children, size = 24 }: { children: ReactNode; size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.7" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {children}
    </svg>
  );
}

export const HomeIcon = () => (
  <Icon>
    <path d="M4 10.5 12 4l8 6.5V19a1 1 0 0 1-1 1h-4.5v-5.5h-5V20H5a1 1 0 0 1-1-1z" />
  </Icon>
);

export const CreateIcon = () => (
  <Icon>
    <circle cx="12" cy="12" r="8.5" />
    <path d="M12 8v8M8 12h8" />
  </Icon>
);

export const CubeIcon = ({ size }: { size?: number }) => (
  <Icon size={size}>
    <path d="M12 3.5 19.5 7.8v8.4L12 20.5l-7.5-4.3V7.8z" />
    <path d="M4.5 7.8 12 12l7.5-4.2M12 12v8.5" />
  </Icon>
);

export const WandIcon = () => (
  <Icon>
    <path d="m4.5 19.5 10-10M13 8l3 3" />
    <path d="M17.5 3.5v3M16 5h3M19.5 11.5v2M18.5 12.5h2M9.5 3.5v2M8.5 4.5h2" />
  </Icon>
);

export const PhotosIcon = () => (
  <Icon>
    <rect x="6.5" y="3.5" width="13" height="11" rx="2" />
    <path d="M4.5 7.5v9a3 3 0 0 0 3 3h9" />
    <path d="m9 12 2.5-2.5 2 2 1.5-1.5 2.5 2.5" />
  </Icon>
);

export const ExpandIcon = () => (
  <Icon size={18}>
    <path d="M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5" />
  </Icon>
);

export const CollapseIcon = () => (
  <Icon size={18}>
    <path d="M9 4v5H4M15 4v5h5M9 20v-5H4M15 20v-5h5" />
  </Icon>
);

export const DownloadIcon = () => (
  <Icon size={18}>
    <path d="M12 4v11M7.5 10.5 12 15l4.5-4.5M5 19.5h14" />
  </Icon>
);

/** Sun and moon share one drawing: the rays fold in and a bite turns the disc into a crescent. */
export const ThemeIcon = ({ dark }: { dark: boolean }) => (
  <svg className="theme-icon" data-dark={dark || undefined} width="18" height="18" viewBox="0 0 24 24" aria-hidden="true">
    <mask id="theme-icon-bite">
      <rect width="24" height="24" fill="#fff" />
      <circle className="theme-icon-bite" cx="17" cy="7" r="6" fill="#000" />
    </mask>
    <circle className="theme-icon-disc" cx="12" cy="12" r="5" fill="currentColor" mask="url(#theme-icon-bite)" />
    <g className="theme-icon-rays" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round">
      <path d="M12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4" />
    </g>
  </svg>
);

export const BrandMark = () => (
  <svg width="27" height="27" viewBox="0 0 27 27" aria-hidden="true">
    <g fill="var(--accent)">
      <rect x="1" y="8" width="3.4" height="3.4" rx="0.8" />
      <rect x="5.4" y="8" width="3.4" height="3.4" rx="0.8" opacity=".7" />
      <rect x="1" y="12.4" width="3.4" height="3.4" rx="0.8" opacity=".7" />
      <rect x="5.4" y="12.4" width="3.4" height="3.4" rx="0.8" opacity=".45" />
    </g>
    <g fill="none" stroke="var(--ink)" strokeWidth="1.6" strokeLinejoin="round">
      <path d="M18 4.5 25 8.5v8L18 20.5l-7-4v-8z" />
      <path d="M11 8.5 18 12.5l7-4M18 12.5v8" />
    </g>
  </svg>
);
