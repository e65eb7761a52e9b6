// The quiet line at the foot of the sidebar that says settings will not last. Inside the host
// only: the host checks at start that its profile folder can be written, and answers why not,
// or null when it can.

import { onLanguageChange, t } from './i18n.js';

let reason = null;

function writeNotice() {
  const notice = document.getElementById('storageNotice');
  notice.hidden = reason === null;
  notice.textContent = reason === null ? '' : t('settingsNotSaved').replace('{reason}', reason);
}

onLanguageChange(writeNotice);

/** Asks the host once, without waiting; outside the host there is nothing to ask. */
export function checkSettingsStorage(host = window.keyvaneHost) {
  if (!host) return;
  host.call('settings_storage_problem').then(
    (answer) => {
      reason = typeof answer === 'string' && answer !== '' ? answer : null;
      writeNotice();
    },
    (error) => console.error('Settings storage check skipped:', error),
  );
}
