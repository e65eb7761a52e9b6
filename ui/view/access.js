// What keyboard and screen-reader users need beyond the controls themselves: names for the
// controls that show only a glyph, the polite announcements of the chord and the verdict,
// the keys help (opened with ?), and Escape for the overlays.

import { typesText } from './space-key.js';
import { currentLang, onLanguageChange, t } from './i18n.js';

const byId = (id) => document.getElementById(id);

// Where the focus was before the keys help took it.
let focusBeforeHelp = null;

/** Names that depend on a state (sidebar shown, metronome running) follow it. */
export function nameControls() {
  for (const element of document.querySelectorAll('[data-i18n-label]')) {
    element.setAttribute('aria-label', t(element.dataset.i18nLabel));
  }
  const collapsed = byId('sidebar').classList.contains('collapsed');
  const sidebarToggle = byId('sidebarToggle');
  sidebarToggle.setAttribute('aria-label', t(collapsed ? 'showSidebar' : 'hideSidebar'));
  sidebarToggle.setAttribute('aria-expanded', String(!collapsed));
  byId('sidebar').setAttribute('aria-label', t('sidebarLabel'));
  byId('themeToggle').setAttribute('aria-label', t('switchTheme'));
  byId('hearBtn').setAttribute('aria-label', t('hearChordName'));
  byId('keysHelpButton').setAttribute('aria-label', t('keysHelp'));
  const running = byId('playBtn').classList.contains('playing');
  byId('playBtn').setAttribute('aria-label', t(running ? 'stopMetronome' : 'playMetronome'));
}

/** Read out once by screen readers, without taking the focus. */
export function announce(text) {
  byId('announcer').textContent = text;
}

export function doShowKeysHelp() {
  const help = byId('keysHelp');
  if (!help.hidden) return;
  focusBeforeHelp = document.activeElement;
  help.hidden = false;
  byId('keysHelpClose').focus();
}

export function doCloseKeysHelp() {
  const help = byId('keysHelp');
  if (help.hidden) return;
  help.hidden = true;
  focusBeforeHelp?.focus?.();
  focusBeforeHelp = null;
}

// The update dialog closes as its "Later" button does, and not while it downloads.
function closeUpdateDialog() {
  const later = document.querySelector('.update-overlay .update-later');
  if (!later || later.disabled) return false;
  later.click();
  return true;
}

/** Installed once at start-up, before the other Escape handlers: the topmost overlay goes first. */
export function installAccessKeys() {
  window.addEventListener(
    'keydown',
    (event) => {
      if (event.key === 'Escape') {
        if (!byId('keysHelp').hidden) doCloseKeysHelp();
        else if (!closeUpdateDialog()) return;
        event.preventDefault();
        event.stopPropagation();
      } else if (event.key === 'Tab' && !byId('keysHelp').hidden) {
        // The help is modal: its one control keeps the focus until it closes.
        event.preventDefault();
        byId('keysHelpClose').focus();
      } else if (
        event.key === '?' &&
        !typesText(event.target) &&
        !event.ctrlKey &&
        !event.metaKey &&
        !event.altKey
      ) {
        event.preventDefault();
        if (byId('keysHelp').hidden) doShowKeysHelp();
        else doCloseKeysHelp();
      }
    },
    { capture: true },
  );
  onLanguageChange(() => {
    // The style sheet spaces out titles only in Latin script. The document's own language
    // attribute stays as it is.
    document.documentElement.dataset.lang = currentLang;
    nameControls();
  });
}
