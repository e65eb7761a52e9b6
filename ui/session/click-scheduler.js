// The metronome's lookahead arithmetic on the audio clock. Times are in seconds on that
// clock; the caller supplies "now" and the tempo, so tests can run it on a fake clock.

export const TICK_INTERVAL_MS = 25;
export const LOOKAHEAD_S = 0.1;
export const LEAD_IN_S = 0.05;
export const CLICK_LENGTH_S = 0.06;
export const BEATS_PER_BAR = 4;

export class ClickScheduler {
  /** The first click, a downbeat, falls LEAD_IN_S after `now`. */
  constructor(now) {
    this.nextNoteTime = now + LEAD_IN_S;
    this.currentBeat = 0;
  }

  /**
   * The clicks that start before now + LOOKAHEAD_S, in order, as { time, beat }. The
   * tempo applies from the next beat interval scheduled; clicks already late are
   * returned too, so a stalled page catches up instead of skipping beats.
   */
  due(now, bpm) {
    const clicks = [];
    const beatLength = 60 / bpm;
    while (this.nextNoteTime < now + LOOKAHEAD_S) {
      clicks.push({ time: this.nextNoteTime, beat: this.currentBeat });
      this.nextNoteTime += beatLength;
      this.currentBeat = (this.currentBeat + 1) % BEATS_PER_BAR;
    }
    return clicks;
  }
}

/** Pitch and starting gain of one click; `volume` is 0 to 1. */
export function clickSound(isDownbeat, volume) {
  return isDownbeat
    ? { frequency: 1000, gain: 0.3 * volume }
    : { frequency: 700, gain: 0.15 * volume };
}

/** Delay of the view update that follows a click, never negative. */
export function viewDelayMs(clickTime, now) {
  return Math.max(0, (clickTime - now) * 1000);
}
