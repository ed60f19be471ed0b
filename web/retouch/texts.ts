// The retouch view's texts. Edits run on the service's own photo editor; the
// texts say so where they would otherwise name an outside model.
import type { Resolution, Strength } from './retouch-state';

export const TEXT = {
  emptyHeading: '服务内置修图。',
  emptyBody: '还没有可修的场景。先去创作页显影一张。',
  toCreate: '去创作',
  eyebrow: '服务内置修图',
  heading: '先把图改到满意，|再重新显影成 3D。',
  intro: '用自然语言连续改图，扩边、加细节、调色；满意后重新显影。扩图可以延伸画面，单张图片不能恢复被遮挡的背面，也不能保证完整 360° 场景。',
  needKey: '请先填写你的外部修图模型 API Key，或切回站长提供的服务。',
  quoteOriginal: '引用原图',
  clearChat: '清空对话',
  editingNote: '修图器正在改图…可以先去别的页面，改好会留在这里',
  emptyChat: '点上面的预设，或在下方直接描述你想怎么改 —— 也可以让右下角的ziv照你的要求或参考图写提示词',
  interrupted: '页面重新载入时这次修图还没有完成。服务改好的版本会自动找回；没有找回时，请再发送一次。',
  exportImage: '导出图片',
  quote: '引用',
  redevelop: '⟳ 重新渲染成 3D',
  resolutionCaption: '输出分辨率',
  cancelPad: '取消扩图',
  promptLabel: '修图提示词',
  promptPlaceholder: '把光线改成日落黄金时刻，暖一点',
  send: '发送',
  exporting: '正在导出…',
  savedToFolder: '已存到作品文件夹',
  downloadStarted: '已开始下载',
  exportFailed: '导出失败：',
  exportFailedDefault: '请检查网络后重试',
} as const;

export const versionCount = (n: number) => `这件作品共修过 ${n} 版，对话已自动保存`;
export const basedOn = (label: string) => `↩ 基于 ${label}`;
export const baseChip = (label: string) => `引用 ${label} 作为下一次修改的基础`;
export const padNote = (pad: number) => `这次将向四周扩展 ${Math.round(100 * pad)}% 画布。`;
export const deliveredNote = (title: string) => `ziv写好了${title ? `「${title}」` : '一条修图提示词'}，检查一下，可以直接改，满意再点发送。`;

export const RESOLUTIONS: ReadonlyArray<{ value: Resolution; label: string; title: string; caption: string }> = [
  { value: '1k', label: '1K', title: '约 100 万像素，按原图宽高比，出图最快', caption: '约 100 万像素 · 最快' },
  { value: '2k', label: '2K', title: '约 400 万像素，细节更多', caption: '约 400 万像素 · 细节更多' },
  { value: 'original', label: '原图尺寸', title: '按 2K 生成，再放大到原照片的像素尺寸', caption: '2K 生成后放大到原照片尺寸' },
];

export const STRENGTHS: ReadonlyArray<{ value: Strength; label: string }> = [
  { value: 'gentle', label: '轻度调整 · 默认' },
  { value: 'balanced', label: '适中调整' },
];

export const PICKER = {
  name: '精细修图预设',
  heading: '从一个细致的想法开始',
  strengthCaption: '修图程度',
  film: '胶片模拟',
  filmBrands: '富士 · 理光 GR · 柯达 · CineStill',
  note: '选择后填入下方，可继续修改参数再发送。提示词写到曝光补偿、白平衡、曲线、色彩分级、HSL 与颗粒，每个参数都附带它在画面上的效果；扩图保留原图中心。生成结果仍请与原图核对。',
  fullPrompt: '查看完整提示词',
} as const;

export const API_PANEL = {
  name: '修图 API 设置',
  title: '服务内置修图',
  siteStatus: '使用站长配置，直接开始创作',
  customStatus: '使用你自己的 API',
  missingStatus: '填入你的 API Key 后使用',
  siteBadge: '默认',
  customBadge: '自用',
  legend: '修图 API 来源',
  site: '站长提供的服务',
  custom: '使用我的 API',
  keyLabel: '外部模型 API Key',
  keyPlaceholder: '输入你在外部图像模型平台创建的 API Key',
  modelLabel: '模型 / 接入点 ID',
  optional: '可选',
  modelPlaceholder: '留空使用站点默认修图模型',
  note: '仅在本次打开的页面内保留，刷新即清空。修图时发送到当前服务使用。',
  reset: '清除并恢复默认',
} as const;
