// The rows a work's photo facts are shown as.
import type { PhotoFacts } from './photo-facts';

export interface FactsRow {
  label: string;
  value: string;
}

/** At most one decimal, no trailing zero: 6.86 → "6.9", 2.0 → "2". */
function oneDecimal(value: number): string {
  return String(Math.round(value * 10) / 10);
}

export function formatCoordinates(lat: number, lon: number): string {
  return `${Math.abs(lat).toFixed(4)}°${lat < 0 ? 'S' : 'N'} ${Math.abs(lon).toFixed(4)}°${lon < 0 ? 'W' : 'E'}`;
}

export function formatCamera(make: string | undefined, model: string | undefined): string {
  if (!model) return (make ?? '').trim();
  const firstWord = (make ?? '').trim().split(/\s+/)[0]?.toLowerCase() ?? '';
  if (!make || model.toLowerCase().startsWith(firstWord)) return model.trim();
  return `${make} ${model}`.trim();
}

export function formatExposure(seconds: number): string {
  return seconds >= 1 ? `${oneDecimal(seconds)}s` : `1/${Math.round(1 / seconds)}s`;
}

export function formatSettings(facts: PhotoFacts): string {
  const parts: string[] = [];
  if (facts.focal35 !== undefined) parts.push(`${facts.focal35}mm 等效`);
  else if (facts.focal !== undefined) parts.push(`${oneDecimal(facts.focal)}mm`);
  if (facts.fNumber !== undefined) parts.push(`f/${oneDecimal(facts.fNumber)}`);
  if (facts.exposure !== undefined && facts.exposure > 0) parts.push(formatExposure(facts.exposure));
  if (facts.iso !== undefined) parts.push(`ISO ${facts.iso}`);
  return parts.join(' · ');
}

export function photoFactsRows(facts: PhotoFacts | null | undefined): FactsRow[] {
  if (!facts) return [];
  const hasPosition = facts.lat !== undefined && facts.lon !== undefined;
  const rows: FactsRow[] = [
    { label: '地点', value: facts.place ? facts.place : hasPosition ? formatCoordinates(facts.lat!, facts.lon!) : '' },
    { label: '拍摄时间', value: facts.taken ?? '' },
    { label: '器材', value: formatCamera(facts.make, facts.model) },
    { label: '参数', value: formatSettings(facts) },
  ];
  return rows.filter((row) => row.value);
}
