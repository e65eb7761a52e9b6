// The sidebar button.

export function doToggleSidebar() {
  const collapsed = document.getElementById('sidebar').classList.toggle('collapsed');
  document.getElementById('sidebarToggle').textContent = collapsed ? '☰' : '✕';
}
