// Page-test harness: the library page with the page root's current work and
// tab shown as text, and the library and service modules on `window`.
import { createRoot } from 'react-dom/client';
import { getCurrentWork, setCurrentWork, useCurrentWork, usePageState } from '../../shared/page-store';
import * as service from '../../service';
import * as library from '../index';
import { galleryDb, resetGalleryConnection, transact } from '../gallery-db';
import { sharedConnection } from '../shared-connection';
import type { CurrentWork } from '../work-record';

function RootState() {
  const work = useCurrentWork<CurrentWork>();
  const { page } = usePageState();
  return (
    <output id="root-state">
      {JSON.stringify({ page, work: work && { id: work.id, viewer_quality: work.viewer_quality, viewer_file: work.viewer_file, offline: !!(work.offline_viewer_url || work.offline_ply_url || work.offline_mobile_url) } })}
    </output>
  );
}

Object.assign(window, {
  lumoraLibrary: { ...library, service, getCurrentWork, setCurrentWork, resetGalleryConnection, db: { galleryDb, transact, sharedConnection } },
});
const host = document.createElement('div');
document.body.append(host);
createRoot(host).render(
  <>
    <RootState />
    <library.LibraryPage />
  </>,
);
