// Where the work happens: reconstruction on this computer, creation in the
// browser. The picture is one of our demonstration scenes as the service made
// it; its source attaches only near the viewport.
import { useEffect, useRef, useState } from 'react';
import { useInView } from './hooks';
import { Reveal } from './reveal';

const PICTURE = {
  srcSet: '/demo/compute-960-v1.webp 960w, /demo/compute-1600-v1.webp 1600w',
  sizes: '(max-width: 767px) 100vw, 50vw',
  width: 1600,
  height: 688,
  alt: '参考重建服务在本机由一张照片重建出的演示场景',
};

export function ComputeStory({ active }: { active: boolean }) {
  const figureRef = useRef<HTMLElement>(null);
  const near = useInView(figureRef, 0, 350);
  const [attached, setAttached] = useState(false);
  useEffect(() => {
    if (near && active) setAttached(true);
  }, [near, active]);
  return (
    <Reveal as="section" variant="unfold" className="overview-compute" aria-labelledby="compute-title">
      <div className="compute-text">
        <h2 id="compute-title"><span>重建在本机完成。</span><span>创作留在浏览器。</span></h2>
        <p>
          参考重建服务在这台电脑上运行，用 CPU 完成重建，装有本机引擎时改用本机 GPU。打开创作页时服务已经就绪，一张照片几十秒内完成重建；场景查看、运镜预览与视频导出留在浏览器。
        </p>
        <p className="compute-spec">参考重建服务 · CPU / 本机 GPU<span> 本机运行</span></p>
      </div>
      <figure ref={figureRef} className="compute-figure" data-parallax="0.03">
        <img
          srcSet={attached ? PICTURE.srcSet : undefined}
          sizes={PICTURE.sizes}
          width={PICTURE.width}
          height={PICTURE.height}
          alt={PICTURE.alt}
          decoding="async"
        />
        <figcaption>COMPUTE / REFERENCE SERVICE · LOCAL</figcaption>
      </figure>
    </Reveal>
  );
}
