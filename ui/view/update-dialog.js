// The update dialog: shown over the whole page when the host offers a newer version. Its
// colours are fixed, the same in both themes. "Later" removes it; "Update Now" has the host
// download, verify and install, which ends the program; a failure offers a retry and says
// why, in the host's words. An installation that its package manager updates is told so
// instead of being offered "Update Now".

import { t } from './i18n.js';

export const UPDATE_TEXTS = Object.freeze({
  icon: '🎹',
  title: 'Update Available',
  caption: "What's new",
  noNotes: 'Bug fixes and improvements.',
  later: 'Later',
  updateNow: 'Update Now',
  downloading: 'Downloading...',
  failed: 'Failed — retry',
});

/** The notes shown for an update handle's body. */
export function updateNotes(body) {
  return typeof body === 'string' && body !== '' ? body : UPDATE_TEXTS.noNotes;
}

/**
 * Download progress from the host's download events: bytes received and the announced
 * total (null while unknown). `fraction` is null when no share can be told.
 */
export const NO_PROGRESS = Object.freeze({ received: 0, total: null, finished: false });

export function nextProgress(progress, message) {
  switch (message?.event) {
    case 'Started':
      return Object.freeze({ ...NO_PROGRESS, total: message.data?.contentLength ?? null });
    case 'Progress':
      return Object.freeze({
        ...progress,
        received: progress.received + (message.data?.chunkLength ?? 0),
      });
    case 'Finished':
      return Object.freeze({ ...progress, finished: true });
    default:
      return progress;
  }
}

export function progressFraction(progress) {
  if (progress.finished) return 1;
  if (!progress.total) return null;
  return Math.min(1, progress.received / progress.total);
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// A thin bar along the card's lower edge; it moves on its own while the size is unknown.
function progressBar() {
  const track = element('div', 'update-progress');
  const fill = element('div', 'update-progress-fill');
  track.append(fill);
  track.hidden = true;
  let progress = NO_PROGRESS;
  const draw = () => {
    const fraction = progressFraction(progress);
    track.classList.toggle('indeterminate', fraction === null);
    fill.style.width = fraction === null ? '' : `${fraction * 100}%`;
  };
  return {
    track,
    start() {
      progress = NO_PROGRESS;
      track.hidden = false;
      draw();
    },
    stop() {
      track.hidden = true;
    },
    listener(message) {
      progress = nextProgress(progress, message);
      draw();
    },
  };
}

/** Shows the dialog for an update handle; answers the overlay element. */
export function showUpdateDialog(update) {
  const overlay = element('div', 'update-overlay');
  overlay.setAttribute('role', 'dialog');
  overlay.setAttribute('aria-modal', 'true');
  overlay.setAttribute('aria-labelledby', 'updateTitle');

  const card = element('div', 'update-card');
  const title = element('div', 'update-title', UPDATE_TEXTS.title);
  title.id = 'updateTitle';
  const notesBox = element('div', 'update-notes-box');
  // Plain text: markup shows as typed, line feeds break lines (white-space in the style sheet).
  notesBox.append(
    element('div', 'update-notes-caption', UPDATE_TEXTS.caption),
    element('div', 'update-notes', updateNotes(update.body)),
  );
  const later = element('button', 'update-later', UPDATE_TEXTS.later);
  later.id = 'updateLater';
  later.type = 'button';
  const buttons = element('div', 'update-buttons');
  const header = [
    element('div', 'update-icon', UPDATE_TEXTS.icon),
    title,
    element('div', 'update-version', `v${update.version}`),
    notesBox,
  ];
  later.addEventListener('click', () => overlay.remove());

  if (update.packageManaged === true) {
    buttons.classList.add('single');
    buttons.append(later);
    const line = element('p', 'update-package-manager', t('updateWithPackageManager'));
    card.append(...header, line, buttons);
    overlay.append(card);
    document.body.append(overlay);
    return overlay;
  }

  const now = element('button', 'update-now', UPDATE_TEXTS.updateNow);
  now.id = 'updateNow';
  now.type = 'button';
  buttons.append(later, now);
  // Why the last attempt failed; read out when it appears.
  const reason = element('p', 'update-reason');
  reason.id = 'updateReason';
  reason.setAttribute('role', 'alert');
  reason.hidden = true;
  const bar = progressBar();

  card.append(...header, buttons, reason, bar.track);
  overlay.append(card);

  const setBusy = (busy) => {
    later.disabled = busy;
    now.disabled = busy;
  };
  now.addEventListener('click', async () => {
    now.textContent = UPDATE_TEXTS.downloading;
    reason.hidden = true;
    setBusy(true);
    bar.start();
    try {
      // On success the host ends the program, and the page with it.
      await update.downloadAndInstall(bar.listener);
    } catch (error) {
      console.log('Update failed:', error);
      now.textContent = UPDATE_TEXTS.failed;
      // A function, so that "$&" and the like in the host's text stay as written.
      reason.textContent = t('updateFailedReason').replace('{reason}', () => String(error));
      reason.hidden = false;
      bar.stop();
      setBusy(false);
    }
  });

  document.body.append(overlay);
  return overlay;
}
