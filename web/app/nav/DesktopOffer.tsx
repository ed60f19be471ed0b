// In a browser: the link to the Windows client with a small menu of sources.
import { useEffect, useState } from 'react';
import { GlassSurface } from '../../ui/GlassSurface';
import { DownloadIcon } from '../icons';
import { hostOf, INSTALLER_URL, MIRROR_INSTALLER_URL, RELEASE_PAGE } from '../../shared/release-links';

export function DesktopOffer() {
  // decided after mount: the desktop marker may be defined late in tests
  const [browser, setBrowser] = useState(false);
  const [open, setOpen] = useState(false);
  useEffect(() => setBrowser(!window.__LUMORA_DESKTOP__), []);
  if (!browser) return null;
  return (
    <div
      className="desktop-offer"
      onMouseEnter={() => setOpen(true)}
      onMouseLeave={() => setOpen(false)}
      onFocus={() => setOpen(true)}
      onBlur={(e) => !e.currentTarget.contains(e.relatedTarget as Node | null) && setOpen(false)}
    >
      <a className="desktop-offer-link" href={MIRROR_INSTALLER_URL} title="下载 Windows 客户端（Windows 10/11，64 位，国内镜像）">
        <DownloadIcon />
        <span className="desktop-offer-text">Windows 客户端</span>
      </a>
      {open && (
        <GlassSurface className="desktop-offer-menu" role="menu" radius={16}>
          <a role="menuitem" href={MIRROR_INSTALLER_URL}>
            国内镜像下载<small>{hostOf(MIRROR_INSTALLER_URL)}</small>
          </a>
          <a role="menuitem" href={INSTALLER_URL}>
            备用：从 GitHub 下载<small>{hostOf(INSTALLER_URL)}</small>
          </a>
          <a role="menuitem" href={RELEASE_PAGE} target="_blank" rel="noopener noreferrer">
            版本说明与 SHA-256 校验值
          </a>
        </GlassSurface>
      )}
    </div>
  );
}
