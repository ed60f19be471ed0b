// Baseline page for benchmarks: Spark and three.js alone, no studio, loading
// the scene at ?url= and marking the same moments the studio marks.
import { PerspectiveCamera, Scene, WebGLRenderer } from 'three';
import { SparkRenderer, SplatFileType, SplatMesh } from '@sparkjsdev/spark';

async function main() {
  const host = document.getElementById('host')!;
  const url = new URLSearchParams(location.search).get('url')!;
  const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
  performance.mark('studio:bytes');
  const renderer = new WebGLRenderer({ antialias: false, preserveDrawingBuffer: true });
  renderer.setSize(host.clientWidth, host.clientHeight, false);
  host.appendChild(renderer.domElement);
  const scene = new Scene();
  const camera = new PerspectiveCamera(50, host.clientWidth / host.clientHeight, 0.1, 1000);
  camera.lookAt(0, 0, -1.8);
  const spark = new SparkRenderer({ renderer });
  scene.add(spark);
  performance.mark('studio:renderer');
  const mesh = new SplatMesh({ fileBytes: bytes, fileType: SplatFileType.SPLAT, lod: false });
  mesh.quaternion.set(1, 0, 0, 0);
  scene.add(mesh);
  await mesh.initialized;
  performance.mark('studio:parsed');
  await spark.update({ scene, camera });
  while (spark.sorting || spark.sortDirty) await new Promise((r) => setTimeout(r, 4));
  performance.mark('studio:sorted');
  renderer.render(scene, camera);
  performance.mark('studio:first-frame');
}

void main();
