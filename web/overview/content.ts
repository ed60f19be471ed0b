// What the overview page says and shows: the camera-move demos, the workflow,
// the scene wall and the folder of cards. Scene names, places and image
// descriptions come from the landing's scene list.
import { SCENES, type ShowcaseScene } from '../showcase';

export interface CameraDemo {
  id: 'orbit' | 'dolly' | 'arc' | 'zoom';
  name: string;
  video: string;
  poster: string;
}

export const DEMOS: readonly CameraDemo[] = [
  { id: 'orbit', name: '环绕', video: '/demo/demo-orbit.mp4', poster: '/demo/demo-orbit-v1.webp' },
  { id: 'dolly', name: '缓推', video: '/demo/demo-dolly.mp4', poster: '/demo/demo-dolly-v1.webp' },
  { id: 'arc', name: '弧推', video: '/demo/demo-arc.mp4', poster: '/demo/demo-arc-v1.webp' },
  { id: 'zoom', name: '变焦', video: '/demo/demo-zoom.mp4', poster: '/demo/demo-zoom-v1.webp' },
];

export const STAGES = [
  { index: '01 / INPUT', caption: '照片提供色彩、构图与空间线索。', button: '照片' },
  { index: '02 / RECONSTRUCT', caption: '由图像建立可从附近视角观看的场景。', button: '场景' },
  { index: '03 / CAMERA', caption: '为场景编排镜头，再导出成片。', button: '运镜' },
] as const;

export const STEPS = [
  {
    title: '上传照片',
    text: '选择主体清晰、具有前后层次的图片。支持 JPG、PNG、WebP、HEIC；20MB 以内原图上传，更大的照片会在本地压缩到 20MB 以内。',
  },
  {
    title: '调整场景与视角',
    text: '重建服务完成重建后，在工作室查看场景。适合原视角附近的小幅环绕与推拉，遮挡区域不等同于真实背面。',
  },
  {
    title: '编排运镜，导出视频',
    text: '将镜头排列为序列，调整时长后导出。原始三维文件与照片也可保存在这台设备的作品库。',
  },
] as const;

export type WallTag = 'city' | 'coast' | 'night';
export type WallFilter = 'all' | WallTag;

export const FILTERS: readonly { value: WallFilter; label: string }[] = [
  { value: 'all', label: '全部' },
  { value: 'city', label: '城市' },
  { value: 'coast', label: '海岸' },
  { value: 'night', label: '夜晚' },
];

export interface WallTile {
  id: string;
  aspect: string;
  tags: readonly WallTag[];
}

export const WALL_TILES: readonly WallTile[] = [
  { id: 'victoria', aspect: '4 / 5', tags: ['city', 'night'] },
  { id: 'flipbook', aspect: '16 / 10', tags: ['city', 'coast', 'night'] },
  { id: 'quote', aspect: 'auto', tags: ['city', 'coast', 'night'] },
  { id: 'yozakura', aspect: '3 / 4', tags: ['night'] },
  { id: 'louvre', aspect: '1 / 1', tags: ['city'] },
  { id: 'kelingking', aspect: '16 / 10', tags: ['coast'] },
  { id: 'london', aspect: '4 / 5', tags: ['city', 'night'] },
  { id: 'nice', aspect: '1 / 1', tags: ['coast', 'city'] },
  { id: 'seine', aspect: '3 / 4', tags: ['city'] },
  { id: 'california', aspect: '16 / 11', tags: ['coast'] },
  { id: 'harbor', aspect: '4 / 5', tags: ['night', 'coast'] },
];

const FOLDER_IDS = ['victoria', 'yozakura', 'louvre', 'london', 'kelingking'] as const;

export function sceneById(id: string): ShowcaseScene | undefined {
  return SCENES.find((s) => s.id === id);
}

export interface FolderCard {
  key: string;
  title: string;
  tag: string;
  thumb: string;
}

/** The folder's cards; the first and the last carry their scene's name as a tag. */
export function folderCards(): FolderCard[] {
  return FOLDER_IDS.map((id, i) => {
    const scene = sceneById(id);
    const title = scene?.name ?? id;
    const named = i === 0 || i === FOLDER_IDS.length - 1;
    return { key: id, title, tag: named ? title : '', thumb: wallImage(id) };
  });
}

export const wallImage = (id: string) => `/scene/wall/${id}.webp`;
export const FLIPBOOK_FRAMES = Array.from({ length: 12 }, (_, i) => `/scene/wall/motion-${i + 1}.webp`);
export const LANDING_PHOTO = '/scene/landing.jpg';
