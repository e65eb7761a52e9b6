// What the quiz shows: the Practice and Quiz tabs in the sidebar and the verdict under the
// target staff.

export function markCheckTab(mode) {
  for (const tab of document.querySelectorAll('.mode-tab')) {
    tab.classList.toggle('active', tab.dataset.check === mode);
  }
}

export function clearVerdict() {
  const result = document.getElementById('checkResult');
  result.replaceChildren();
  result.className = 'check-result';
}
