// A heading typed out one character at a time; "|" breaks the line. With
// reduced motion it shows at once.
import { Fragment, useEffect, useState } from 'react';
import { prefersReducedMotion } from '../ui';

const START_MS = 300;
const CHARACTER_MS = 120;

export function TypedHeading({ text }: { text: string }) {
  const [shown, setShown] = useState(() => (prefersReducedMotion() ? text.length : 0));
  useEffect(() => {
    if (prefersReducedMotion()) return setShown(text.length);
    setShown(0);
    let timer = window.setTimeout(function next() {
      setShown((n) => {
        if (n + 1 < text.length) timer = window.setTimeout(next, CHARACTER_MS);
        return n + 1;
      });
    }, START_MS);
    return () => window.clearTimeout(timer);
  }, [text]);
  const lines = text.slice(0, shown).split('|');
  return (
    <h1 className="retouch-heading" aria-label={text.replace('|', '')}>
      {lines.map((line, i) => (
        <Fragment key={i}>
          {i > 0 && <br />}
          {line}
        </Fragment>
      ))}
    </h1>
  );
}
