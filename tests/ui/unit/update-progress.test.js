// The dialog's progress from the host's download events.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  NO_PROGRESS,
  nextProgress,
  progressFraction,
  updateNotes,
} from '../../../ui/view/update-dialog.js';

const fold = (events) => events.reduce(nextProgress, NO_PROGRESS);

test('progress follows Started, Progress and Finished', () => {
  const cases = [
    [[], null],
    [[{ event: 'Started', data: { contentLength: 1000 } }], 0],
    [
      [
        { event: 'Started', data: { contentLength: 1000 } },
        { event: 'Progress', data: { chunkLength: 250 } },
      ],
      0.25,
    ],
    [
      [
        { event: 'Started', data: { contentLength: null } },
        { event: 'Progress', data: { chunkLength: 250 } },
      ],
      null,
    ],
    [[{ event: 'Started', data: { contentLength: 0 } }], null],
    [
      [
        { event: 'Started', data: { contentLength: 10 } },
        { event: 'Progress', data: { chunkLength: 25 } },
      ],
      1,
    ],
    [[{ event: 'Started', data: { contentLength: null } }, { event: 'Finished' }], 1],
    // A retry starts from nothing again.
    [
      [
        { event: 'Started', data: { contentLength: 10 } },
        { event: 'Progress', data: { chunkLength: 5 } },
        { event: 'Started', data: { contentLength: 100 } },
      ],
      0,
    ],
    [[{ event: 'Unknown' }, undefined], null],
  ];
  for (const [events, fraction] of cases) {
    assert.equal(progressFraction(fold(events)), fraction, JSON.stringify(events));
  }
});

test('notes fall back to the fixed text', () => {
  assert.equal(updateNotes('Line\nTwo'), 'Line\nTwo');
  assert.equal(updateNotes(''), 'Bug fixes and improvements.');
  assert.equal(updateNotes(null), 'Bug fixes and improvements.');
  assert.equal(updateNotes(undefined), 'Bug fixes and improvements.');
});
