import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { CLOUD_SERVICE_ADDRESS } from '../service';
import { App } from './App';

// Warm the connection to the cloud service before the first request.
function preconnect(href: string): void {
  try {
    const link = Object.assign(document.createElement('link'), { rel: 'preconnect', href: new URL(href).origin, crossOrigin: '' });
    document.head.append(link);
  } catch {
    // not a URL: nothing to warm
  }
}

preconnect(CLOUD_SERVICE_ADDRESS);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
