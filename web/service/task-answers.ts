// Answers that start a task (`/generate`, `/rerender`) are checked before the
// page polls them: a task without its identifiers can never be followed.
import { ServiceError } from './errors';

export const MESSAGE_INCOMPLETE_TASK = '后端返回的任务信息不完整，请确认填写的是 API 网关地址。';

type Fields = Record<string, unknown>;

const isIdentifier = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';
const isOptional = (value: unknown, check: (v: unknown) => boolean) => value === undefined || value === null || check(value);
const isFileMap = (value: unknown) => typeof value === 'object' && !Array.isArray(value);

function fieldsOf(answer: unknown): Fields {
  if (!answer || typeof answer !== 'object' || Array.isArray(answer)) throw incomplete();
  return answer as Fields;
}

const incomplete = () => new ServiceError(MESSAGE_INCOMPLETE_TASK, { transient: false });

/** A `/generate` answer: `call_id` and `job_id` present, `job_token` and `file_urls` absent or well-formed. */
export function checkGenerateAnswer<T>(answer: unknown): T {
  const fields = fieldsOf(answer);
  const sound =
    isIdentifier(fields.call_id) &&
    isIdentifier(fields.job_id) &&
    isOptional(fields.job_token, (v) => typeof v === 'string') &&
    isOptional(fields.file_urls, isFileMap);
  if (!sound) throw incomplete();
  return answer as T;
}

/** A `/rerender` answer: a `call_id` to poll. */
export function checkRerenderAnswer<T>(answer: unknown): T {
  if (!isIdentifier(fieldsOf(answer).call_id)) throw incomplete();
  return answer as T;
}
