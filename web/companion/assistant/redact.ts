// What the assistant must never be sent verbatim: links, keys, bearer tokens
// and long identifiers (job ids, file hashes). Applied in this order, so a key
// inside a link disappears with the link.

const RULES: ReadonlyArray<readonly [RegExp, string]> = [
  [/https?:\/\/[^\s<>"'`「」『』（）【】，。；！？、]+/gi, '[链接已隐藏]'],
  [/(?<![A-Za-z0-9_-])(?:sk|ak|pk)-[A-Za-z0-9_-]{8,}/gi, '[密钥已隐藏]'],
  [/\bbearer\s+[A-Za-z0-9._~+/=-]+/gi, '[凭证已隐藏]'],
  [/[A-Za-z0-9_-]{32,}/g, '[编号已隐藏]'],
];

export function redact(text: string): string {
  return RULES.reduce((out, [pattern, mark]) => out.replace(pattern, mark), text);
}
