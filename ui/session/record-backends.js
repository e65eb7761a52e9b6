// Where the answers go. Inside the host: the host's record (a file that outlives the run),
// through its practice commands. Elsewhere: a list kept in the page for this session only,
// summarised the same way.

import { summarise, summariseDays, voicingOf } from './practice-summary.js';

/** The host's record; every method answers a promise, as the bridge does. */
export function hostRecord(host) {
  return Object.freeze({
    lasting: true,
    canExport: true,
    // Answers { recording, problem }: a problem the host met, handed out once.
    status: () => host.call('practice_status'),
    record: (answer) => host.call('record_answer', answer),
    summary: (days) => host.call('practice_summary', { days }),
    days: (days) => host.call('practice_days', { days }),
    exportCsv: () => host.call('export_practice'),
    // A pass through a form as record_run takes it; the runs newest first, at most `limit`.
    recordRun: (run) => host.call('record_run', run),
    listRuns: (limit) => host.call('list_runs', { limit }),
    reveal: (path) => host.call('opener.reveal_item_in_dir', { path }),
  });
}

/** The answers of this session only; `nowMs` is the wall clock (for the days). */
export function sessionRecord(nowMs = () => Date.now()) {
  const answers = [];
  const runs = [];
  const status = { recording: true, problem: null };
  return Object.freeze({
    lasting: false,
    canExport: false,
    answers,
    status: async () => status,
    // Kept as the host keeps it: an answer that names no voicing type was in close position.
    record: async (answer) => {
      answers.push({ ...answer, voicing: voicingOf(answer), at: nowMs() });
      return status;
    },
    // Kept as the host keeps it: started as long before it was recorded as it lasted.
    recordRun: async (run) => {
      runs.push(sessionRun(run, runs.length + 1, nowMs()));
      return status;
    },
    listRuns: async (limit) =>
      [...runs].sort((a, b) => b.startedAt - a.startedAt || b.id - a.id).slice(0, limit),
    summary: async (days) => summarise(answers, days, nowMs()),
    days: async (days) => summariseDays(answers, days, nowMs()),
  });
}

function sessionRun(run, id, recordedAt) {
  const slowest = run.slowestRoot ? { root: run.slowestRoot, quality: run.slowestQuality } : null;
  return Object.freeze({
    id,
    form: run.form,
    key: run.key,
    startedAt: recordedAt - run.durationMs,
    chordCount: run.chordCount,
    correctCount: run.correctCount,
    meanOffsetMs: run.meanOffsetMs ?? null,
    slowest,
    durationMs: run.durationMs,
  });
}
