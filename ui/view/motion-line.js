// The line under a correct verdict that says how the hands moved from the chord before:
// "moved 3 semitones — the 7th fell to the 3rd (smallest: 3)". It leaves with the verdict.

import { t } from './i18n.js';

const fill = (text, values) =>
  text.replace(/\{(\w+)\}/g, (_, name) => String(values[name] ?? `{${name}}`));

/** A degree as the line names it: "root", "3rd", "♭9", "♯11". */
export function degreeText({ degree, sign }, translate = t) {
  if (degree === 1) return translate('degreeRoot');
  if (sign) return `${sign}${degree}`;
  if (degree === 2) return translate('degree2');
  if (degree === 3) return translate('degree3');
  return fill(translate('degreeOrdinal'), { n: degree });
}

/** The line's text for a report of motion-report.js. */
export function motionText({ semitones, smallest, lead }, translate = t) {
  const moved =
    semitones === 1
      ? translate('motionMovedOne')
      : fill(translate('motionMoved'), { n: semitones });
  const parts = [moved];
  if (lead) {
    const how = fill(translate(lead.falls ? 'motionFell' : 'motionRose'), {
      from: degreeText(lead.from, translate),
      to: degreeText(lead.to, translate),
    });
    parts.push(` — ${how}`);
  }
  parts.push(` ${fill(translate('motionSmallest'), { n: smallest })}`);
  return parts.join('');
}

export function showMotionLine(report) {
  const line = document.createElement('span');
  line.id = 'motionLine';
  line.className = 'motion-line';
  line.textContent = motionText(report);
  const result = document.getElementById('checkResult');
  result.classList.add('with-motion');
  result.append(line);
}
