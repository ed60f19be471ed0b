// Photographing the studio scene from the sculpture's three nearby
// viewpoints: left, centre and right of the home camera, a little apart, all
// looking at the depth where most of the scene sits.
import { Vector3 } from 'three';
import type { SplatViewer } from '../viewer/splat-viewer';
import { CAPTURE_HEIGHT, CAPTURE_WIDTH, type CapturedImage } from './params';

export const MESSAGE_SCENE_NOT_READY = '场景还没准备好。';

const SURVEY_SPLATS = 30000;
const MAX_CAPTURE_FOV = 35;

/** Depths in front of the home camera of up to 30 000 splats, ascending. */
function surveyDepths(viewer: SplatViewer): Float64Array {
  const count = viewer.splatCount;
  const stride = Math.max(1, Math.floor(count / SURVEY_SPLATS));
  const depths: number[] = [];
  const centre = new Vector3();
  for (let i = 0; i < count; i += stride) {
    viewer.splatCenter(i, centre);
    if (centre.z < 0) depths.push(-centre.z);
  }
  return Float64Array.from(depths).sort();
}

/** Where the three cameras stand and what they look at. */
export function capturePlan(depths: Float64Array): { side: number; lift: number; target: number } {
  const quantile = (q: number) => (depths.length ? depths[Math.min(depths.length - 1, Math.floor(depths.length * q))] : 1.8);
  const near = quantile(0.1);
  return { side: 0.14 * near, lift: 0.03 * near, target: Math.max(quantile(0.3), 1.2 * near) };
}

/** Updates and sorts the splats for the camera as it stands, then draws that frame. */
async function drawAtPose(viewer: SplatViewer): Promise<void> {
  viewer.camera.updateMatrixWorld();
  await viewer.prepareFrame();
  await viewer.sortSettled();
  viewer.render();
  viewer.waitForGpu();
}

/** The canvas as the user sees it (CSS filter burnt in), covering a 1024 × 640 picture. */
function grab(canvas: HTMLCanvasElement, filter: string): CapturedImage {
  const ctx = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  if (!ctx) throw new Error('2D canvas unavailable');
  ctx.canvas.width = CAPTURE_WIDTH;
  ctx.canvas.height = CAPTURE_HEIGHT;
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, CAPTURE_WIDTH, CAPTURE_HEIGHT);
  ctx.filter = filter || 'none';
  const scale = Math.max(CAPTURE_WIDTH / canvas.width, CAPTURE_HEIGHT / canvas.height);
  const w = canvas.width * scale;
  const h = canvas.height * scale;
  ctx.drawImage(canvas, (CAPTURE_WIDTH - w) / 2, (CAPTURE_HEIGHT - h) / 2, w, h);
  const { data } = ctx.getImageData(0, 0, CAPTURE_WIDTH, CAPTURE_HEIGHT);
  return { width: CAPTURE_WIDTH, height: CAPTURE_HEIGHT, rgba: data };
}

/**
 * Takes the three pictures. The caller keeps its own frame loops away from
 * the camera meanwhile; the camera and the controls' switch are put back
 * whatever happens.
 */
export async function captureViews(viewer: SplatViewer, baseFov: number): Promise<CapturedImage[]> {
  const { camera, controls, renderer } = viewer;
  const saved = {
    position: camera.position.clone(),
    quaternion: camera.quaternion.clone(),
    up: camera.up.clone(),
    fov: camera.fov,
    controls: controls.enabled,
  };
  controls.enabled = false;
  try {
    const { side, lift, target } = capturePlan(surveyDepths(viewer));
    const images: CapturedImage[] = [];
    for (const [x, y] of [[-side, lift], [0, 0], [side, lift]]) {
      camera.position.set(x, y, 0);
      camera.up.set(0, 1, 0);
      camera.lookAt(0, 0, -target);
      camera.fov = Math.min(baseFov, MAX_CAPTURE_FOV);
      camera.updateProjectionMatrix();
      await drawAtPose(viewer);
      images.push(grab(renderer.domElement, renderer.domElement.style.filter));
    }
    return images;
  } finally {
    camera.position.copy(saved.position);
    camera.quaternion.copy(saved.quaternion);
    camera.up.copy(saved.up);
    camera.fov = saved.fov;
    camera.updateProjectionMatrix();
    camera.updateMatrixWorld();
    controls.enabled = saved.controls;
    viewer.requestRedraw();
  }
}
