// The live sculpture: wide coloured line segments in a WebGL canvas, an orbit
// camera that snaps into the three viewpoints, flights between them, frames
// drawn only while something moves and the stage can be seen.
import {
  Box3, InstancedInterleavedBuffer, InterleavedBufferAttribute, PerspectiveCamera, Scene, Sphere, Vector3, WebGLRenderer,
} from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { LineMaterial } from 'three/examples/jsm/lines/LineMaterial.js';
import { LineSegments2 } from 'three/examples/jsm/lines/LineSegments2.js';
import { LineSegmentsGeometry } from 'three/examples/jsm/lines/LineSegmentsGeometry.js';
import {
  flightPosition, lineWidthPixels, scatterPoint, shownView, snapFlight, stageFov, type ViewChoice,
} from './orbit';
import type { SculptureMeta } from './params';
import type { Segments } from './stroke-data';

const LIMIT = 32767;

interface Flight {
  from: Vector3;
  to: Vector3;
  start: number;
  ms: number;
}

export interface LineStageOptions {
  host: HTMLElement;
  pixelRatio: number;
  /** The view the control should show, whenever it changes. */
  onView(view: ViewChoice): void;
}

export class LineStage {
  readonly renderer: WebGLRenderer;
  readonly camera = new PerspectiveCamera(30, 1, 0.05, 100);
  readonly controls: OrbitControls;
  private readonly scene = new Scene();
  private readonly material = new LineMaterial({ vertexColors: true, worldUnits: false, linewidth: 1 });
  private geometry: LineSegmentsGeometry | null = null;
  private meta: SculptureMeta | null = null;
  private views: Vector3[] = [];
  private flight: Flight | null = null;
  private frame = 0;
  private visible = false;
  private active = true;
  private shown: ViewChoice | null = null;
  private readonly resize: ResizeObserver;
  private readonly intersection: IntersectionObserver;
  private disposed = false;

  /** Throws when no WebGL2 renderer can be made. */
  constructor(private readonly options: LineStageOptions) {
    const renderer = (this.renderer = new WebGLRenderer({ antialias: true, alpha: true, powerPreference: 'high-performance' }));
    renderer.setPixelRatio(options.pixelRatio);
    renderer.setClearColor(0x000000, 0);
    renderer.domElement.className = 'line-sculpture-canvas';
    options.host.appendChild(renderer.domElement);
    const controls = (this.controls = new OrbitControls(this.camera, renderer.domElement));
    controls.enableDamping = true;
    controls.dampingFactor = 0.07;
    controls.rotateSpeed = 0.5;
    controls.enablePan = false;
    controls.enableZoom = false;
    controls.enabled = false;
    controls.addEventListener('change', () => this.request());
    controls.addEventListener('end', () => this.snap());
    this.resize = new ResizeObserver(() => this.size());
    this.resize.observe(options.host);
    this.intersection = new IntersectionObserver(
      (entries) => {
        this.visible = entries[entries.length - 1].isIntersecting;
        this.request();
      },
      { threshold: [0, 0.45] },
    );
    this.intersection.observe(options.host);
  }

  /** Shows decoded segments of a sculpture from its first view. */
  show(meta: SculptureMeta, segments: Segments): void {
    this.meta = meta;
    this.views = meta.views.map((v) => new Vector3(...v.position));
    const geometry = new LineSegmentsGeometry();
    const positions = new InstancedInterleavedBuffer(segments.positions, 6, 1);
    const colours = new InstancedInterleavedBuffer(segments.colours, 6, 1);
    geometry.setAttribute('instanceStart', new InterleavedBufferAttribute(positions, 3, 0));
    geometry.setAttribute('instanceEnd', new InterleavedBufferAttribute(positions, 3, 3));
    geometry.setAttribute('instanceColorStart', new InterleavedBufferAttribute(colours, 3, 0));
    geometry.setAttribute('instanceColorEnd', new InterleavedBufferAttribute(colours, 3, 3));
    geometry.instanceCount = segments.count;
    // Every stored coordinate lies in this cube: no pass over the points.
    const extent = LIMIT * meta.posScale;
    geometry.boundingBox = new Box3(new Vector3(-extent, -extent, -extent), new Vector3(extent, extent, extent));
    geometry.boundingSphere = new Sphere(new Vector3(), extent * Math.sqrt(3));
    this.geometry?.dispose();
    this.scene.clear();
    this.geometry = geometry;
    this.scene.add(new LineSegments2(geometry, this.material));
    this.camera.position.copy(this.views[0]);
    this.camera.lookAt(0, 0, 0);
    this.controls.target.set(0, 0, 0);
    this.controls.update();
    this.controls.enabled = true;
    this.renderer.compile(this.scene, this.camera);
    this.size();
    this.draw();
  }

  private size(): void {
    const { host, pixelRatio } = this.options;
    const w = host.clientWidth || 1;
    const h = host.clientHeight || 1;
    this.renderer.setSize(w, h, false);
    const meta = this.meta;
    if (meta) {
      const viewFov = meta.views[0].fov;
      this.camera.aspect = w / h;
      this.camera.fov = stageFov(viewFov, w / h, meta.width / meta.height);
      this.camera.updateProjectionMatrix();
      this.material.resolution.set(w * pixelRatio, h * pixelRatio);
      this.material.linewidth = lineWidthPixels(meta.lineWidth, pixelRatio, h, viewFov, this.camera.fov);
    }
    this.request();
  }

  /** Flies to view i, or away from all of them with 'free'. */
  fly(choice: ViewChoice, ms = 2400): void {
    if (!this.meta) return;
    const to = choice === 'free' ? scatterPoint(this.views[0].length()) : this.views[Number(choice)];
    this.flight = { from: this.camera.position.clone(), to: to.clone(), start: performance.now(), ms };
    this.controls.enabled = false;
    this.request();
  }

  private snap(): void {
    if (this.flight) return;
    const target = snapFlight(this.camera.position, this.views);
    if (target) this.fly(String(target.index) as ViewChoice, target.ms);
  }

  setActive(active: boolean): void {
    if (active && !this.active) {
      // A drag left hanging while inactive ends here.
      this.renderer.domElement.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }));
    }
    this.active = active;
    this.request();
  }

  /** Asks for a frame; none is drawn while hidden or inactive. */
  request(): void {
    if (this.frame || this.disposed || !this.visible || !this.active || !this.meta) return;
    this.frame = requestAnimationFrame(this.tick);
  }

  /** Whether the last frame is the final picture: no flight and no damping left. */
  get atRest(): boolean {
    return !this.flight && !this.frame;
  }

  private tick = (now: number) => {
    this.frame = 0;
    let moving = this.controls.update();
    const flight = this.flight;
    if (flight) {
      const p = Math.min(1, (now - flight.start) / flight.ms);
      flightPosition(flight.from, flight.to, p, this.camera.position);
      this.camera.lookAt(0, 0, 0);
      moving = true;
      if (p >= 1) {
        this.flight = null;
        this.controls.enabled = true;
        this.controls.update();
      }
    }
    this.draw();
    if (moving) this.request();
  };

  private draw(): void {
    this.renderer.render(this.scene, this.camera);
    // A flight keeps the choice that started it on the control until it lands.
    if (this.flight) return;
    const view = shownView(this.camera.position, this.views);
    if (view !== this.shown) {
      this.shown = view;
      this.options.onView(view);
    }
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    cancelAnimationFrame(this.frame);
    this.resize.disconnect();
    this.intersection.disconnect();
    this.controls.dispose();
    this.geometry?.dispose();
    this.material.dispose();
    this.renderer.dispose();
    this.renderer.forceContextLoss();
    this.renderer.domElement.remove();
  }
}
