// Theme restore and the theme button. A classic script that runs before the main module,
// so the stored theme is applied while the page loads and the button keeps working even
// when the main script cannot start.
(function () {
  'use strict';
  const THEME_KEY = 'kv-theme';

  function readStoredTheme() {
    try {
      return window.localStorage.getItem(THEME_KEY) || 'light';
    } catch (e) {
      return 'light';
    }
  }

  // The attribute keeps the stored value as read; only "dark" selects the dark palette.
  function applyTheme(theme) {
    document.documentElement.setAttribute('data-theme', theme);
    const button = document.getElementById('themeToggle');
    if (button) button.textContent = theme === 'dark' ? '◐' : '◑';
  }

  window.toggleTheme = function toggleTheme() {
    const next = document.documentElement.getAttribute('data-theme') === 'dark' ? 'light' : 'dark';
    applyTheme(next);
    try {
      window.localStorage.setItem(THEME_KEY, next);
    } catch (e) {
      // Storage can be unavailable (private contexts); the theme still applies for this run.
    }
  };

  applyTheme(readStoredTheme());
})();
