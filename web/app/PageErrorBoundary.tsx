// A page that fails while rendering shows what went wrong in its own place;
// the frame, the navigation and the other pages keep working.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import './page-error.css';

interface State {
  failure: { error: unknown } | null;
}

function detailOf(error: unknown): string {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? message : String(error);
}

interface Props {
  children: ReactNode;
  /** Called before the page is shown again, e.g. to fetch code whose load failed. */
  onRetry?: () => void;
}

export class PageErrorBoundary extends Component<Props, State> {
  state: State = { failure: null };

  static getDerivedStateFromError(error: unknown): State {
    return { failure: { error } };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[页面] 显示失败：', error, info.componentStack);
  }

  retry = () => {
    this.props.onRetry?.();
    this.setState({ failure: null });
  };

  render() {
    const { failure } = this.state;
    if (!failure) return this.props.children;
    return (
      <section className="page-error" role="alert">
        <h2>这一页暂时无法显示。</h2>
        <p>其他页面不受影响，可以切换到别的页面，或重新显示这一页。</p>
        <p className="page-error__detail">{detailOf(failure.error)}</p>
        <button type="button" onClick={this.retry}>
          重新显示这一页
        </button>
      </section>
    );
  }
}
