// The demonstration scenes of the landing page, in display order. Each is
// developed from one photograph (see scene-sources.json and /scene/CREDITS.txt);
// `name`, `place` and `alt` describe that photograph. `fy` is the focal length
// in photo pixels of the camera the reconstruction builds for (50° vertical).
import taglineSources from './tagline-sources.json';

export interface ShowcaseScene {
  id: string;
  name: string;
  place: string;
  w: number;
  h: number;
  fy: number;
  /** Lateral travel of the camera (scene units). */
  reach: number;
  /** Look-at distance. */
  focus: number;
  version: string;
  lang: string;
  lines: [string, string];
  tint: string;
  luma: number;
  ink: string;
  halo: string;
  alt: string;
  quote: { text: string[]; source: string };
}

export const DWELL_MS = 16000;
/** The quotations live beside the build's stroke writer, which reads the same file. */
const QUOTES = new Map(taglineSources.taglines.map((t) => [t.id, { text: t.lines, source: t.source }]));
const quoteOf = (id: string) => QUOTES.get(id) ?? { text: [], source: '' };
const HALO = 'rgba(6,10,8,.6)';
const fy = (h: number) => Math.round((h / (2 * Math.tan((25 * Math.PI) / 180))) * 10000) / 10000;
const WIDE = { w: 2560, h: 1600, fy: fy(1600) };

export const SCENES: readonly ShowcaseScene[] = [
  {
    id: 'victoria', name: '林间小径', place: '针叶林 · 林中步道', ...WIDE, reach: 0.42, focus: 3.2, version: 'victoria-1',
    lang: 'zh-Hant', lines: ['一張照片，', '一整個世界。'], tint: '#8ccf8a', luma: 0.162, ink: '#f3fbef', halo: HALO,
    alt: '幽暗的针叶林中，一条泥土小径从脚下穿过青苔地面伸向林深处',
    quote: quoteOf('victoria'),
  },
  {
    id: 'yozakura', name: '秋叶', place: '林地 · 落叶近景', ...WIDE, reach: 0.3, focus: 2.2, version: 'yozakura-1',
    lang: 'ja', lines: ['一枚の写真、', 'ひとつの世界。'], tint: '#f7a97c', luma: 0.443, ink: '#fff1ec', halo: HALO,
    alt: '贴近地面的秋日落叶：一片枯黄的枫叶在前，背后是虚化的红叶与暖光',
    quote: quoteOf('yozakura'),
  },
  {
    id: 'kelingking', name: '风暴将至', place: '旷野 · 乡间公路', w: 1920, h: 1280, fy: fy(1280), reach: 0.5, focus: 4,
    version: 'kelingking-2', lang: 'id', lines: ['Satu foto,', 'satu dunia utuh.'], tint: '#7fa6c9', luma: 0.343,
    ink: '#eef4fb', halo: HALO,
    alt: '低垂的暴风云压在平坦的田野上方，前景是一条模糊掠过的公路',
    quote: quoteOf('kelingking'),
  },
  {
    id: 'london', name: '雾中栈桥', place: '湖畔 · 雾晨', ...WIDE, reach: 0.4, focus: 3.5, version: 'london-1',
    lang: 'en-GB', lines: ['One photograph,', 'a whole world.'], tint: '#c9ccd2', luma: 0.504, ink: '#f7f7f5', halo: HALO,
    alt: '灰色浓雾中的木栈桥伸入平静的湖面，远处一片空白',
    quote: quoteOf('london'),
  },
  {
    id: 'louvre', name: '水边木台', place: '湖畔 · 午后逆光', ...WIDE, reach: 0.35, focus: 2.6, version: 'louvre-1',
    lang: 'fr', lines: ['Une photo,', 'tout un monde.'], tint: '#f0cb86', luma: 0.502, ink: '#fff0d6', halo: HALO,
    alt: '低角度的木质平台延伸向湖面，阳光在水上闪烁，对岸树林虚化',
    quote: quoteOf('louvre'),
  },
  {
    id: 'seine', name: '湖上蓝雾', place: '湖面 · 黎明之前', ...WIDE, reach: 0.45, focus: 4, version: 'seine-1',
    lang: 'fr', lines: ['Une image,', 'un monde entier.'], tint: '#b4c6ec', luma: 0.3, ink: '#e4ebff', halo: HALO,
    alt: '黎明前的深蓝湖面笼着薄雾，远处几座小岛的剪影倒映在水中',
    quote: quoteOf('seine'),
  },
  {
    id: 'california', name: '晚霞泊舟', place: '湖岸 · 日落', ...WIDE, reach: 0.45, focus: 3, version: 'california-1',
    lang: 'en-US', lines: ['One shot,', 'a whole world.'], tint: '#ff8a4c', luma: 0.356, ink: '#ffcaa2', halo: HALO,
    alt: '日落时分的湖岸，一排木船停在卵石滩上，天边燃着橙红的晚霞与群山',
    quote: quoteOf('california'),
  },
  {
    id: 'harbor', name: '夏夜一时', place: '北方湖面 · 仲夏夜', ...WIDE, reach: 0.45, focus: 4, version: 'harbor-1',
    lang: 'en', lines: ['One frame,', 'an entire world.'], tint: '#d9a0c8', luma: 0.522, ink: '#fbe9f4', halo: HALO,
    alt: '仲夏深夜的湖面，天空由蓝紫渐变为粉色，右侧水中立着稀疏的芦苇',
    quote: quoteOf('harbor'),
  },
  {
    id: 'nice', name: '海边沙丘', place: '海岸 · 沙丘草地', w: 1680, h: 1050, fy: fy(1050), reach: 0.3, focus: 2.2,
    version: 'nice-1', lang: 'fr', lines: ['Un cliché,', 'tout un monde.'], tint: '#ffc978', luma: 0.562, ink: '#fff3de',
    halo: HALO, alt: '沙丘上金黄的草穗在风中弯伏，后方是蓝色的大海与晴空',
    quote: quoteOf('nice'),
  },
];
