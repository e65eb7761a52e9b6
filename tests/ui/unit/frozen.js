import assert from 'node:assert/strict';

/** The table and every object inside it are frozen; `path` names the table in messages. */
export function assertDeepFrozen(value, path) {
  assert.ok(Object.isFrozen(value), `${path} is not frozen`);
  for (const [key, inner] of Object.entries(value)) {
    if (typeof inner === 'object' && inner !== null) assertDeepFrozen(inner, `${path}.${key}`);
  }
}
