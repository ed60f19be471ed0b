// The assistant's side of the page, as the mascot and its chat use it: what
// the assistant is shown (page reading, images, diagnostics), how its replies
// act on the page (actions, confirmations, repairs, tickets), and the photo
// hand-over to the create flow.

// Page reading and redaction
export { readPage, workspaceRoot, type PageReading } from './page-reading';
export { redact } from './redact';
export { resolveRef, REF_ATTRIBUTE } from './page-controls';

// Images for the assistant
export { encodeForAssistant, readImageFile, AssistantImageError } from './encode';
export { capture3DView } from './capture-3d';
export { captureScreen, screenCaptureAvailable } from './screen-capture';
export { ImageTray, type ImageTrayProps, type AttachedPageImage } from './ImageTray';

// Photos dropped on the mascot, and the create flow's moments
export { isDroppablePhoto, handOverPhoto, announceMoment, type HandOverAnswer, type CompanionMoment } from './photo-handover';

// Actions of a reply
export { runActions, type ChatActionHost } from './action-page';
export { ACTION_LIMIT, type ActionOutcome } from './actions';
export { TAB_LABELS, isTabId, type TabId } from './tabs';
export { highlight, clearHighlight, HIGHLIGHT_ATTRIBUTE } from './highlight';
export { planUncover, coreBox, setUncoverHandler, uncoverTarget, MOVE_EASING, type Box, type UncoverScene, type UncoverPlan, type UncoverHandler } from './uncover';

// The "确认操作" card
export {
  useConfirmation,
  pendingConfirmation,
  subscribeConfirmation,
  confirmPending,
  cancelPending,
  dropConfirmation,
  CONFIRM_GROUP,
  type Confirmation,
} from './confirmation';
export { ConfirmationCard } from './ConfirmationCard';

// Repairs, tickets, diagnostics
export { REPAIRS, isRepairFix, type RepairFix } from './repairs';
export { runRepair } from './repair-services';
export { type ChatTicketContext, type TicketDraft } from './tickets';
export { diagnosticsSnapshot } from './diagnostics';
export { installFailedRequestLog, failedRequests, type FailedRequest } from './failed-requests';
