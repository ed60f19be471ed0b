// The 概览 tab: an editorial page that shows what a single photograph becomes
// and leads to the create page.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import type { PageId } from '../shared/page-store';
import { installParallax } from '../ui';
import { CameraMoveDemo } from './CameraMoveDemo';
import { ComputeStory } from './ComputeStory';
import { STAGES, STEPS } from './content';
import { GlassInvite } from './GlassInvite';
import { useReducedMotion } from './hooks';
import { Reveal } from './reveal';
import { SceneWall } from './SceneWall';
import { WorkflowPreview } from './WorkflowPreview';
import './overview.css';

export interface OverviewPageProps {
  setPage: (page: PageId) => void;
  /** The tab is shown and the workspace entered or entering. */
  active: boolean;
  /** The workspace is entered or entering. */
  ready: boolean;
  /** The line-sculpture showcase, supplied by the page frame; mounted once `ready`. */
  sculptureShowcase?: ReactNode;
}

const CONTEXT =
  '参考重建服务把一张照片转换为约 80 万个三维高斯点；内置的世界生成器补全画框以外的区域，生成带碰撞网格、可以行走的世界。运镜编排与视频导出在浏览器内完成。';
const LETTER_DELAY_MS = 30;

function Headline({ ready, onCreate, onShowDemo }: { ready: boolean; onCreate: () => void; onShowDemo: () => void }) {
  return (
    <header className="overview-hero">
      <h1 className={ready ? 'overview-headline is-ready' : 'overview-headline'}>
        <span className="overview-headline-lead">单张照片，</span>
        <span className="overview-headline-letters" aria-label="重建为三维空间。">
          {[...'重建为三维空间。'].map((letter, i) => (
            <span key={i} aria-hidden="true" style={{ '--letter-delay': `${i * LETTER_DELAY_MS}ms` } as CSSProperties}>{letter}</span>
          ))}
        </span>
      </h1>
      <p className="overview-context" data-parallax="0.04">{CONTEXT}</p>
      <div className="overview-actions">
        <button type="button" className="overview-primary" onClick={onCreate}>上传照片</button>
        <button type="button" className="overview-secondary" onClick={onShowDemo}>查看运镜示例</button>
      </div>
    </header>
  );
}

function useWorkflowPlay() {
  const reduced = useReducedMotion();
  const [playing, setPlaying] = useState(!reduced);
  useEffect(() => {
    if (reduced) setPlaying(false);
  }, [reduced]);
  return [playing, setPlaying] as const;
}

function Workflow({ active }: { active: boolean }) {
  const [stage, setStage] = useState(0);
  const [playing, setPlaying] = useWorkflowPlay();
  const select = useCallback((i: number) => {
    setPlaying(false);
    setStage(i);
  }, [setPlaying]);
  return (
    <Reveal as="section" variant="rise" className="overview-workflow" aria-labelledby="workflow-title">
      <h2 id="workflow-title">从照片，到成片。</h2>
      <p className="overview-sub">先有空间，再决定怎么看。</p>
      <div className="workflow-body">
        {active && <WorkflowPreview stage={stage} onStageChange={setStage} playing={playing} onPlayingChange={setPlaying} active={active} />}
        <Reveal as="ol" variant="drift" stagger className="workflow-steps">
          {STEPS.map((step, i) => (
            <li key={step.title} data-current={i === stage || undefined} tabIndex={0} aria-label={`${STAGES[i].button}：${step.title}`}
              onPointerEnter={() => select(i)} onFocus={() => select(i)} onClick={() => select(i)}>
              <span className="workflow-step-number">{String(i + 1).padStart(2, '0')}</span>
              <h3>{step.title}</h3>
              <p>{step.text}</p>
            </li>
          ))}
        </Reveal>
      </div>
    </Reveal>
  );
}

function Footer() {
  return (
    <footer className="overview-footer">
      <img src="/brand/mark.svg" alt="" width="22" height="22" />
      <strong>Lumora</strong>
      <span>单张照片 · 三维重建 · 走进世界</span>
    </footer>
  );
}

function useParallax(root: React.RefObject<HTMLDivElement | null>) {
  useLayoutEffect(() => {
    const el = root.current;
    if (!el) return;
    return installParallax(el);
  }, [root]);
}

export function OverviewPage({ setPage, active, ready, sculptureShowcase }: OverviewPageProps) {
  const root = useRef<HTMLDivElement>(null);
  const demoRef = useRef<HTMLDivElement>(null);
  const reduced = useReducedMotion();
  useParallax(root);
  const create = () => setPage('create');
  const showDemo = () => demoRef.current?.scrollIntoView({ block: 'center', behavior: reduced ? 'auto' : 'smooth' });
  return (
    <div ref={root} className="overview">
      <Headline ready={ready} onCreate={create} onShowDemo={showDemo} />
      <section ref={demoRef} className="overview-demo" aria-label="运镜示例">
        <Reveal variant="focus" className="overview-demo-body">
          <CameraMoveDemo containerRef={demoRef} active={active} />
          <p className="overview-caption">同一场景，四种相机运动。选择上方运镜，查看视角与空间关系的变化。</p>
        </Reveal>
      </section>
      <Workflow active={active} />
      <ComputeStory active={active} />
      {active && <SceneWall />}
      {ready && <div className="overview-sculpture">{sculptureShowcase}</div>}
      {ready && <GlassInvite onStart={create} active={active} />}
      <Footer />
    </div>
  );
}
