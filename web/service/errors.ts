// The error shapes every service call ends with.

export interface ServiceErrorInit {
  status?: number;
  transient?: boolean;
  cause?: unknown;
}

/** A failure with a user-facing Chinese message. */
export class ServiceError extends Error {
  readonly status?: number;
  readonly transient?: boolean;

  constructor(message: string, init: ServiceErrorInit = {}) {
    super(message, init.cause === undefined ? undefined : { cause: init.cause });
    this.name = 'ServiceError';
    if (init.status !== undefined) this.status = init.status;
    if (init.transient !== undefined) this.transient = init.transient;
  }
}

export function abortError(message: string): DOMException {
  return new DOMException(message, 'AbortError');
}

export function timeoutError(message: string): DOMException {
  return new DOMException(message, 'TimeoutError');
}

export function isAbortError(error: unknown): boolean {
  return (error as { name?: unknown } | null)?.name === 'AbortError';
}

/** The reason a cancelled signal carries, or a generic AbortError. */
export function signalReason(signal: AbortSignal): unknown {
  return signal.reason ?? abortError('操作已取消');
}

export const MESSAGE_TIMEOUT = '等待服务响应超时。首次启动可能较慢，请稍后重试。';
export const MESSAGE_OFFLINE = '网络连接中断，请恢复网络后重试。';
export const MESSAGE_NETWORK = '无法连接后端，请检查网络后重试。';
export const MESSAGE_INVALID = '后端返回了无效响应，请稍后重试。';

const HTML_LIKE = /<[a-zA-Z][\s\S]*>/;

/** The message a failed answer's body carries: `detail`, `message`, or plain text. */
export function messageFromBody(text: string): string {
  try {
    const body: unknown = JSON.parse(text);
    if (body && typeof body === 'object') {
      const { detail, message } = body as { detail?: unknown; message?: unknown };
      if (typeof detail === 'string') return detail;
      if (typeof message === 'string') return message;
    }
    return '';
  } catch {
    return HTML_LIKE.test(text) ? '' : text.slice(0, 240);
  }
}

export function messageForStatus(status: number): string {
  if (status === 401 || status === 403) return '后端拒绝访问，请检查服务端的访问设置。';
  if (status === 413) return '图片太大，请选择 20MB 以内的照片。';
  if (status === 429) return '当前任务较多，请稍后重试。';
  return `服务请求失败（${status}），请稍后重试。`;
}

/** Builds the service error for a non-2xx answer from its status and body text. */
export function serviceErrorFromText(status: number, text: string): ServiceError {
  return new ServiceError(messageFromBody(text) || messageForStatus(status), { status });
}

export async function serviceErrorFromResponse(response: Response): Promise<ServiceError> {
  let text = '';
  try {
    text = await response.text();
  } catch {
    // an unreadable body leaves only the status to go by
  }
  return serviceErrorFromText(response.status, text);
}
