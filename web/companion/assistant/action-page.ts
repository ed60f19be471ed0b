// The browser page behind the action runner: references resolved in the DOM,
// real clicks, smooth scrolling, the retouch store, repairs and tickets.
import { sendReport } from '../../service/calls';
import { deliverRetouchPrompt } from '../../retouch';
import { runActionsWith, type ActionHost, type ActionOutcome, type ActionPage, type ActionTarget, type ScrollDirection } from './actions';
import { diagnosticsSnapshot } from './diagnostics';
import { highlight } from './highlight';
import { accessibleName, isDisabled, resolveRef } from './page-controls';
import { collapseSpace } from './page-text';
import { runRepair } from './repair-services';
import { isRiskyControl } from './risk';
import { ticketSubmitter, type ChatTicketContext } from './tickets';

const NAME_LIMIT = 30;

export function describeTarget(element: HTMLElement): ActionTarget {
  const name = collapseSpace(accessibleName(element)).slice(0, NAME_LIMIT) || '这个按钮';
  return { element, name, disabled: isDisabled(element), risky: isRiskyControl(element, name) };
}

function scrollPage(direction: ScrollDirection, reducedMotion: boolean): void {
  const behavior: ScrollBehavior = reducedMotion ? 'auto' : 'smooth';
  const step = Math.round(0.7 * innerHeight);
  if (direction === 'top') scrollTo({ top: 0, behavior });
  else if (direction === 'bottom') scrollTo({ top: document.documentElement.scrollHeight, behavior });
  else scrollBy({ top: direction === 'down' ? step : -step, behavior });
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

let chatContext: () => ChatTicketContext = () => ({ page: '', errors: [], conversation: [] });

// One submitter for the page, so that only one ticket is ever on its way.
const tickets = ticketSubmitter(
  (body) => sendReport(body),
  () => ({ ...chatContext(), userAgent: navigator.userAgent, diagnostics: diagnosticsSnapshot() }),
);

/** The page's action services; the chat supplies what a ticket carries. */
export function browserActionPage(context: () => ChatTicketContext): ActionPage {
  chatContext = context;
  return {
    resolve(ref) {
      const element = resolveRef(ref);
      return element ? describeTarget(element) : null;
    },
    click: (target) => (target.element as HTMLElement).click(),
    highlight: (target, reducedMotion) => highlight(target.element, reducedMotion),
    scroll: scrollPage,
    deliverPrompt: (prompt) => deliverRetouchPrompt(prompt),
    repair: runRepair,
    submitTicket: (draft, note) => tickets.submitTicket(draft, note),
    sleep,
  };
}

/** What the chat panel lends the actions of a reply. */
export interface ChatActionHost extends ActionHost {
  ticketContext(): ChatTicketContext;
}

/** Runs a reply's actions (at most five) on this page. */
export function runActions(actions: unknown, host: ChatActionHost): Promise<ActionOutcome> {
  return runActionsWith(actions, browserActionPage(() => host.ticketContext()), host);
}
