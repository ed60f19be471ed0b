// The diagnostics panel ("演示自检"), opened by the page frame.
export { DemoCheck, type DemoCheckProps } from './DemoCheck';
