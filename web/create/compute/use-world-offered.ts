// Whether the service in force generates worlds: undefined while its health
// is being checked, then its answer.
import { useStore } from '../store';
import { serviceConnectionStore } from './service-connection';

export function useWorldOffered(): boolean | undefined {
  const { health, world } = useStore(serviceConnectionStore);
  return health === 'checking' ? undefined : world;
}
