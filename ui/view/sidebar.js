// The sidebar button.

import { nameControls } from './access.js';

export function doToggleSidebar() {
  const collapsed = document.getElementById('sidebar').classList.toggle('collapsed');
  document.getElementById('sidebarToggle').textContent = collapsed ? '☰' : '✕';
  nameControls();
}
