// The session decides what is shown; the view draws it and owns the texts. The start-up
// script connects the two, so no session module imports the view.

const hooks = {
  drawTargetStaff: () => {},
  renderLiveStaff: () => {},
  t: (key) => key,
};

export function connectView(implementation) {
  Object.assign(hooks, implementation);
}

export const view = Object.freeze({
  drawTargetStaff: (...args) => hooks.drawTargetStaff(...args),
  renderLiveStaff: (...args) => hooks.renderLiveStaff(...args),
  t: (key) => hooks.t(key),
});
