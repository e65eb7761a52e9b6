// Counting bars for the metronome: when does the chord advance, and what does the bar
// progress show. Free of the page and the audio clock so it can be run with any events.

export class BarClock {
  /** @param {number} barsPerChord 1, 2, 4 or 8 */
  constructor(barsPerChord = 2) {
    this.barsPerChord = barsPerChord;
    // Downbeats counted since the count was last set to 0.
    this.currentBar = 0;
  }

  /** The count restarts when the metronome starts and after every automatic advance. */
  restart() {
    this.currentBar = 0;
  }

  /** Choosing a number of bars restarts the count; the bar in progress counts as the first. */
  choose(barsPerChord) {
    this.barsPerChord = barsPerChord;
    this.currentBar = 0;
  }

  /** A downbeat while running. Returns true when the chord must advance now. */
  countDownbeat() {
    this.currentBar += 1;
    if (this.currentBar < this.barsPerChord) return false;
    this.currentBar = 0;
    return true;
  }

  get label() {
    return `Bar ${this.currentBar + 1}/${this.barsPerChord}`;
  }

  /** One entry per bar of the chord: "filled" for bars gone by, "current", or "". */
  dotStates() {
    return Array.from({ length: this.barsPerChord }, (_, bar) => {
      if (bar < this.currentBar) return 'filled';
      return bar === this.currentBar ? 'current' : '';
    });
  }
}
