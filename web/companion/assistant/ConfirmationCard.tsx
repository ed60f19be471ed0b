// The pending "确认操作" card in the chat log.
import './assistant.css';
import { cancelPending, confirmPending, CONFIRM_GROUP, useConfirmation } from './confirmation';

export function ConfirmationCard() {
  const card = useConfirmation();
  if (!card) return null;
  return (
    <div className={`assist-confirm assist-confirm-${card.kind}`} role="group" aria-label={CONFIRM_GROUP}>
      <p>
        {card.kind === 'ticket' ? (
          <>
            提交工单给开发者：<strong>{card.question}</strong>
          </>
        ) : (
          card.question
        )}
      </p>
      {card.details.map((line, index) => (
        <p key={index}>{line}</p>
      ))}
      <div className="assist-confirm-buttons">
        <button type="button" onClick={() => void confirmPending()}>
          {card.confirmLabel}
        </button>
        <button type="button" onClick={cancelPending}>
          取消
        </button>
      </div>
    </div>
  );
}
