// Which scene-wall tiles a filter keeps.
import type { WallFilter, WallTile } from './content';

export function isTileHidden(tile: WallTile, filter: WallFilter): boolean {
  return filter !== 'all' && !tile.tags.includes(filter);
}
