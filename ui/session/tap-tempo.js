// Tap tempo: the tempo of the last few taps, once there are four of them in a row.

export const TAPS_NEEDED = 4;
// A longer pause starts a new count: slower than 24 BPM is no tempo anyone taps.
const RESET_AFTER_MS = 2500;
const MIN_BPM = 1;
const MAX_BPM = 200;

export class TapTempo {
  constructor() {
    this.taps = [];
  }

  /** A tap at `timeMs`; answers the tempo in whole BPM from the fourth tap in a row, else null. */
  tap(timeMs) {
    const last = this.taps.at(-1);
    if (last !== undefined && (timeMs - last > RESET_AFTER_MS || timeMs <= last)) this.taps = [];
    this.taps.push(timeMs);
    if (this.taps.length > TAPS_NEEDED) this.taps.shift();
    if (this.taps.length < TAPS_NEEDED) return null;
    const beatMs = (this.taps.at(-1) - this.taps[0]) / (this.taps.length - 1);
    return Math.min(MAX_BPM, Math.max(MIN_BPM, Math.round(60000 / beatMs)));
  }
}
