// Controls the assistant never clicks without the user's "确认点击": those
// whose name speaks of deleting, uploading, generating, leaving…, and those
// whose markup submits a form, picks files or leaves the page.

const RISKY_NAME = /删|清空|移除|上传|选择(?:照片|图片|文件)|生成|显影|重建|提交|修图|重新|导出|下载|发送|支付|购买|退出|重置|覆盖|替换|停止|取消任务|扩图/;

export const isRiskyName = (name: string) => RISKY_NAME.test(name);

export function isRiskyMarkup(element: Element, origin = location.origin): boolean {
  if (element.querySelector('input[type="file"]')) return true;
  if (element instanceof HTMLLabelElement && element.control instanceof HTMLInputElement && element.control.type === 'file') return true;
  if (element instanceof HTMLInputElement) return element.type === 'submit' || element.type === 'file';
  if (element instanceof HTMLButtonElement) {
    const type = element.getAttribute('type');
    if (type?.toLowerCase() === 'submit') return true;
    if (type === null && element.closest('form')) return true;
  }
  if (element instanceof HTMLAnchorElement) return isRiskyLink(element.getAttribute('href') ?? '', element.target, element.hasAttribute('download'), origin);
  return false;
}

/** A link leaving this origin, opening a window, downloading, or unreadable. */
export function isRiskyLink(href: string, target: string, download: boolean, origin: string): boolean {
  if (download || (target && target.toLowerCase() !== '_self')) return true;
  try {
    return new URL(href, origin).origin !== origin;
  } catch {
    return true;
  }
}

export const isRiskyControl = (element: Element, name: string) => isRiskyName(name) || isRiskyMarkup(element);
