// Summaries of answers kept in the page, computed as the host computes them from its
// record: times are those of correct answers only, medians exact, the 90th percentile the
// ceil(0.9 n)-th smallest. Days are the user's local days. A chord in each voicing type is a
// row of its own.

const DAY_MS = 86_400_000;

// The type of an answer that names none: close position, the only voicing there once was.
export const DEFAULT_VOICING_TYPE = 'close';

/** The voicing type of an answer or a summary row. */
export const voicingOf = (row) => row.voicing ?? DEFAULT_VOICING_TYPE;

function median(sorted) {
  if (!sorted.length) return null;
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function p90(sorted) {
  return sorted.length ? sorted[Math.ceil(sorted.length * 0.9) - 1] : null;
}

const pad = (n) => String(n).padStart(2, '0');

/** "YYYY-MM-DD" of the local day a moment (ms since the epoch) falls on. */
export function localDayLabel(ms) {
  const date = new Date(ms);
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** The first moment of the window of `days` local days that ends today. */
function windowStart(days, nowMs) {
  const start = new Date(nowMs);
  start.setHours(0, 0, 0, 0);
  start.setDate(start.getDate() - (days - 1));
  return start.getTime();
}

function tally(groups, key, answer, extra) {
  let group = groups.get(key);
  if (!group) {
    group = { ...extra, answers: 0, correct: 0, times: [] };
    groups.set(key, group);
  }
  group.answers += 1;
  if (answer.correct) {
    group.correct += 1;
    group.times.push(answer.verdictMs);
  }
}

/**
 * `answers`: { at, root, quality, inversion, voicing?, verdictMs, correct }; rows per chord
 * and voicing type, as practice_summary answers.
 */
export function summarise(answers, days, nowMs) {
  const from = windowStart(days, nowMs);
  const groups = new Map();
  for (const answer of answers) {
    if (answer.at < from) continue;
    const { root, quality, inversion } = answer;
    const voicing = voicingOf(answer);
    tally(groups, `${root}|${quality}|${inversion}|${voicing}`, answer, {
      root,
      quality,
      inversion,
      voicing,
    });
  }
  return [...groups.values()].map(({ times, ...row }) => {
    const sorted = times.sort((a, b) => a - b);
    return { ...row, medianMs: median(sorted), p90Ms: p90(sorted) };
  });
}

/** Per local day, oldest first, as practice_days answers. */
export function summariseDays(answers, days, nowMs) {
  const from = windowStart(days, nowMs);
  const groups = new Map();
  for (const answer of [...answers].sort((a, b) => a.at - b.at)) {
    if (answer.at < from) continue;
    const day = localDayLabel(answer.at);
    tally(groups, day, answer, { day });
  }
  return [...groups.values()].map(({ times, ...row }) => ({
    ...row,
    medianMs: median(times.sort((a, b) => a - b)),
  }));
}

/** The labels of the `days` local days ending today, oldest first. */
export function dayLabels(days, nowMs) {
  const labels = [];
  const day = new Date(windowStart(days, nowMs) + DAY_MS / 2);
  for (let i = 0; i < days; i += 1) {
    labels.push(localDayLabel(day.getTime()));
    day.setDate(day.getDate() + 1);
  }
  return labels;
}
