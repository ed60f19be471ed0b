// What the assistant must never be sent verbatim. The rules are shared with
// the reference service, which redacts tickets with the same table.

import table from './redaction-rules.json';

const RULES: ReadonlyArray<readonly [RegExp, string]> = table.rules.map(
  (rule) => [new RegExp(rule.pattern, `g${rule.flags}`), rule.replacement] as const,
);

export function redact(text: string): string {
  return RULES.reduce((out, [pattern, mark]) => out.replace(pattern, mark), text);
}
