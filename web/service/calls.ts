// Thin request functions for retouching, re-development, the assistant,
// reports and world generation; the features that use them give them meaning.
import { currentServiceAddress } from './address';
import { EVENT_STREAM, readAnswerStream } from './answer-stream';
import { jobTokenHeaders, rememberCall, rememberJobFiles } from './credentials';
import { jsonInit, serviceRequest } from './request';
import { checkRerenderAnswer } from './task-answers';

const segment = encodeURIComponent;

export interface EditRequest {
  job_id: string;
  prompt: string;
  pad_ratio: number;
  base: string;
  history: string[];
  edit_strength: 'gentle' | 'balanced';
  output_resolution: '1k' | '2k' | 'original';
  ark_api_key?: string;
  ark_model?: string;
}

export interface EditAnswer {
  image: string;
  file_url?: string;
  [field: string]: unknown;
}

export async function editPhoto(body: EditRequest, address: string = currentServiceAddress(), signal?: AbortSignal): Promise<EditAnswer> {
  const { ark_api_key, ark_model, ...rest } = body;
  const payload = ark_api_key ? { ...rest, ark_api_key, ...(ark_model?.trim() ? { ark_model: ark_model.trim() } : {}) } : rest;
  const answer = await serviceRequest<EditAnswer>('/edit', jsonInit('POST', payload, jobTokenHeaders(body.job_id), signal), address, 300_000);
  if (answer.file_url) rememberJobFiles(body.job_id, null, { [answer.image]: answer.file_url });
  return answer;
}

export async function rerenderScene(jobId: string, source: string, address: string = currentServiceAddress(), signal?: AbortSignal): Promise<{ call_id: string; [field: string]: unknown }> {
  const answer = checkRerenderAnswer<{ call_id: string }>(
    await serviceRequest<unknown>('/rerender', jsonInit('POST', { job_id: jobId, source }, jobTokenHeaders(jobId), signal), address, 120_000),
  );
  rememberCall(answer.call_id, jobId);
  return answer;
}

export interface AssistRequest {
  messages: Array<{ role: string; content: unknown }>;
  context: unknown;
  [field: string]: unknown;
}

/** Asks the assistant; with `onText`, the reply streams in and `onText` gets the text so far as it grows. */
export function askAssistant<T = { reply: string; mood?: string; actions?: unknown[]; sources?: unknown[] }>(
  body: AssistRequest,
  address: string = currentServiceAddress(),
  signal?: AbortSignal,
  onText?: (textSoFar: string) => void,
): Promise<T> {
  if (!onText) return serviceRequest<T>('/assist', jsonInit('POST', body, {}, signal), address, 90_000);
  const init = jsonInit('POST', body, { Accept: EVENT_STREAM }, signal);
  return serviceRequest<T>('/assist', init, address, 90_000, false, (response) => readAnswerStream<T>(response, onText));
}

export function sendReport(body: Record<string, unknown>, address: string = currentServiceAddress(), signal?: AbortSignal): Promise<{ ticket: string | number; [field: string]: unknown }> {
  return serviceRequest('/report', jsonInit('POST', body, {}, signal), address, 20_000);
}

export interface WorldGenerateRequest {
  job_id: string;
  model: string;
  text_prompt: string;
  image: string;
  request_id: string;
}

export function generateWorld<T = { operation_id?: string; id?: string }>(body: WorldGenerateRequest, address: string = currentServiceAddress(), signal?: AbortSignal): Promise<T> {
  return serviceRequest<T>('/world/generate', jsonInit('POST', body, jobTokenHeaders(body.job_id), signal), address, 120_000);
}

function worldLookup<T>(kind: 'requests' | 'operations' | 'worlds', id: string, jobId: string, address: string, signal?: AbortSignal, timeoutMs = 30_000): Promise<T> {
  return serviceRequest<T>(`/world/${kind}/${segment(id)}?job_id=${segment(jobId)}`, { headers: jobTokenHeaders(jobId), signal }, address, timeoutMs);
}

export function lookupWorldRequest<T = { operation_id?: string }>(requestId: string, jobId: string, address: string = currentServiceAddress(), signal?: AbortSignal): Promise<T> {
  return worldLookup<T>('requests', requestId, jobId, address, signal);
}

export function fetchWorldOperation<T = Record<string, unknown>>(operationId: string, jobId: string, address: string = currentServiceAddress(), signal?: AbortSignal): Promise<T> {
  return worldLookup<T>('operations', operationId, jobId, address, signal);
}

/** The world record; `refreshOnly` shortens the limit to 5 s. */
export function fetchWorldRecord<T = Record<string, unknown>>(worldId: string, jobId: string, address: string = currentServiceAddress(), signal?: AbortSignal, refreshOnly = false): Promise<T> {
  return worldLookup<T>('worlds', worldId, jobId, address, signal, refreshOnly ? 5_000 : 30_000);
}
