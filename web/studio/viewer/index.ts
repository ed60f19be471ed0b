export * from './splat-viewer';
