// The update check at start, inside the host only: the host answers null or an update
// handle; a handle opens the update dialog. A failure leaves only a line in the console.

import { showUpdateDialog } from './update-dialog.js';

/** Starts the check without waiting for it. `host` is the bridge object. */
export function startUpdateCheck(host) {
  const check = async () => {
    const facility = host.updater;
    if (typeof facility?.check !== 'function') {
      throw new TypeError('the host has no update facility');
    }
    const update = await facility.check();
    if (update) showUpdateDialog(update);
  };
  check().catch((error) => console.log('Update check skipped:', error));
}
