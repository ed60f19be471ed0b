// Light/dark switch with a sun that turns into a moon.
import { toggleTheme, useTheme } from '../../shared/theme';
import { ThemeIcon } from '../icons';

export function ThemeButton() {
  const dark = useTheme() === 'dark';
  return (
    <button
      type="button"
      className="nav-icon-button theme-button"
      title="切换主题"
      aria-label={dark ? '切换到浅色主题' : '切换到深色主题'}
      onClick={toggleTheme}
    >
      <ThemeIcon dark={dark} />
    </button>
  );
}
