export * from './pose';
export * from './moves';
export * from './timeline';
export * from './shots';
