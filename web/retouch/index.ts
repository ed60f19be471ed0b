// The retouch tab, as other parts of the page see it: the conversation store
// and the hooks through which the assistant reads and fills the next edit.
export { retouchKey, versionLabel, type RetouchState, type ChatEntry } from './retouch-state';
export { useRetouch, getRetouch } from './store';
export { setRetouchFields, clearRetouchChat, setRetouchCurrentWork, readRetouchContext, deliverRetouchPrompt, type RetouchContext } from './operations';
export { sendEdit } from './edit-flow';
export { redevelopFromImage } from './redevelop-flow';
export { exportRetouchImage } from './export-image';
export { refreshRetouchFiles } from './refresh-files';
