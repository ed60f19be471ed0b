// The glass invitation's WebGL scene: transmissive shards over a painted
// backdrop, tilting towards the pointer, drawn only while something moves.
import {
  CanvasTexture, Color, ExtrudeGeometry, Group, Mesh, MeshBasicMaterial, MeshPhysicalMaterial, NeutralToneMapping,
  PerspectiveCamera, PlaneGeometry, PMREMGenerator, PointLight, Raycaster, Scene, Shape, SRGBColorSpace, Vector2,
  WebGLRenderer,
} from 'three';
import { RoomEnvironment } from 'three/examples/jsm/environments/RoomEnvironment.js';
import type { Theme } from '../shared/theme';
import { BACKDROP_SCALE, paintBackdrop, type InviteWords } from './glass-backdrop';
import { GLASS_PALETTES, glassPixelRatio } from './glass-palette';
import { shardOutlines } from './glass-shards';

const FOV = 28;
const DISTANCE = 0.5 / Math.tan((14 * Math.PI) / 180);
const BACKDROP_DEPTH = 0.22;
const LIFT = 0.045;
const REST_TILT = [0.1, -0.06] as const;
const SETTLED = 1e-4;

export interface GlassSceneOptions {
  canvas: HTMLCanvasElement;
  section: HTMLElement;
  theme: Theme;
  tier: string;
  words: InviteWords;
  /** The lead's line count each time the backdrop is painted. */
  onBackdrop: (leadLines: number) => void;
}

export class GlassScene {
  private readonly renderer: WebGLRenderer;
  private readonly scene = new Scene();
  private readonly camera = new PerspectiveCamera(FOV, 1, 0.05, 10);
  private readonly shards = new Group();
  private readonly light = new PointLight(0xfff4e6, 1, 0, 0);
  private readonly glass = new MeshPhysicalMaterial({
    color: 0xffffff, metalness: 0, roughness: 0.045, transmission: 1, thickness: 0.55, ior: 1.46,
    clearcoat: 1, clearcoatRoughness: 0.34,
  });
  private readonly paper = document.createElement('canvas');
  private readonly backdropTexture = new CanvasTexture(this.paper);
  private readonly backdrop = new Mesh(new PlaneGeometry(1, 1), new MeshBasicMaterial({ map: this.backdropTexture, toneMapped: false }));
  private readonly raycaster = new Raycaster();
  private pointer = { x: 0, y: 0, tx: 0, ty: 0, inside: false };
  private frame = 0;
  private last = 0;
  private shown = true;
  private active = true;
  private aspect = 1;
  private theme: Theme;
  private rendered = false;
  onFirstRender: () => void = () => undefined;

  constructor(private readonly options: GlassSceneOptions) {
    this.theme = options.theme;
    this.renderer = new WebGLRenderer({ canvas: options.canvas, antialias: true, powerPreference: 'high-performance' });
    if (!this.renderer.capabilities.isWebGL2) throw new Error('WebGL2 unavailable');
    this.renderer.toneMapping = NeutralToneMapping;
    this.renderer.setPixelRatio(glassPixelRatio(options.tier, window.devicePixelRatio || 1));
    const pmrem = new PMREMGenerator(this.renderer);
    this.scene.environment = pmrem.fromScene(new RoomEnvironment(), 0.04).texture;
    pmrem.dispose();
    this.backdropTexture.colorSpace = SRGBColorSpace;
    this.backdrop.position.z = -BACKDROP_DEPTH;
    this.camera.position.z = DISTANCE;
    this.scene.add(this.backdrop, this.shards, this.light);
    this.applyPalette();
  }

  /** Sizes everything to the section; rebuilds the shards for its aspect and repaints the backdrop. */
  resize(width: number, height: number): void {
    if (!width || !height) return;
    this.aspect = width / height;
    this.renderer.setSize(width, height, false);
    this.camera.aspect = this.aspect;
    this.camera.updateProjectionMatrix();
    const visible = 2 * (DISTANCE + BACKDROP_DEPTH) * Math.tan((FOV / 2) * (Math.PI / 180));
    this.backdrop.scale.set(visible * this.aspect * BACKDROP_SCALE, visible * BACKDROP_SCALE, 1);
    this.buildShards();
    this.paintBackdrop();
  }

  setTheme(theme: Theme): void {
    this.theme = theme;
    this.applyPalette();
    this.paintBackdrop();
  }

  paintBackdrop(): void {
    const rect = this.options.section.getBoundingClientRect();
    const lines = paintBackdrop(this.paper, rect.width, rect.height, Math.min(window.devicePixelRatio || 1, 2),
      GLASS_PALETTES[this.theme], this.options.words);
    this.backdropTexture.needsUpdate = true;
    this.options.onBackdrop(lines);
    this.wake(true);
  }

  setPointer(x: number, y: number, inside: boolean): void {
    this.pointer = { ...this.pointer, tx: x, ty: y, inside };
    this.wake();
  }

  setRunning(shown: boolean, active: boolean): void {
    this.shown = shown;
    this.active = active;
    this.wake(true);
  }

  dispose(): void {
    cancelAnimationFrame(this.frame);
    for (const mesh of this.shards.children as Mesh[]) mesh.geometry.dispose();
    this.glass.dispose();
    this.backdropTexture.dispose();
    this.scene.environment?.dispose();
    this.renderer.dispose();
  }

  private applyPalette(): void {
    const p = GLASS_PALETTES[this.theme];
    this.glass.attenuationColor = new Color(p.attenuationColor);
    this.glass.attenuationDistance = p.attenuationDistance;
    this.glass.specularIntensity = p.specularIntensity;
    this.glass.dispersion = p.dispersion;
    this.glass.needsUpdate = true;
    this.scene.environmentIntensity = p.envIntensity;
    this.light.intensity = p.keyLight;
    this.renderer.toneMappingExposure = p.exposure;
  }

  private buildShards(): void {
    for (const mesh of this.shards.children as Mesh[]) mesh.geometry.dispose();
    this.shards.clear();
    for (const outline of shardOutlines(this.aspect)) {
      const shape = new Shape(outline.map(([x, y]) => new Vector2(x, y)));
      const geometry = new ExtrudeGeometry(shape, {
        depth: 0.05, bevelEnabled: true, bevelThickness: 0.026, bevelSize: 0.022, bevelSegments: 5,
      });
      geometry.translate(0, 0, -0.025);
      this.shards.add(new Mesh(geometry, this.glass));
    }
  }

  private wake(force = false): void {
    if (force) this.rendered = false;
    if (this.frame || !this.shown || !this.active) return;
    this.last = performance.now();
    this.frame = requestAnimationFrame(this.tick);
  }

  private tick = (now: number) => {
    this.frame = 0;
    const dt = Math.min(0.1, (now - this.last) / 1000);
    this.last = now;
    const moved = this.step(1 - Math.exp(-7 * dt));
    this.renderer.render(this.scene, this.camera);
    if (!this.rendered) {
      this.rendered = true;
      this.onFirstRender();
    }
    if (moved && this.shown && this.active) this.frame = requestAnimationFrame(this.tick);
  };

  /** Moves everything a share `k` towards its target; tells whether anything still moves. */
  private step(k: number): boolean {
    const p = this.pointer;
    let moving = 0;
    const approach = (from: number, to: number) => {
      const next = from + (to - from) * k;
      moving = Math.max(moving, Math.abs(to - next));
      return next;
    };
    p.x = approach(p.x, p.tx);
    p.y = approach(p.y, p.ty);
    const [rx, ry] = p.inside ? [-0.13 * p.y, 0.19 * p.x] : REST_TILT;
    this.shards.rotation.x = approach(this.shards.rotation.x, rx);
    this.shards.rotation.y = approach(this.shards.rotation.y, ry);
    this.light.position.set(p.x * this.aspect * 0.5, 0.45 * p.y, 1.25);
    this.raycaster.setFromCamera(new Vector2(p.x, p.y), this.camera);
    const hit = p.inside ? this.raycaster.intersectObjects(this.shards.children, false)[0]?.object : undefined;
    for (const shard of this.shards.children) shard.position.z = approach(shard.position.z, shard === hit ? LIFT : 0);
    return moving > SETTLED;
  }
}
