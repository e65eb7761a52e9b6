// An init script that stands in for the Web Audio API: a running AudioContext on the page's
// clock that records what the page schedules, driven and read through window.__audio.

/**
 * window.__audio.sources: every buffer source started, in order, with its buffer, rate, start
 * and stop times; each node keeps what it connects to (`to`), and each gain its automation
 * calls (`gain.events`: ['cancel', t], ['set', v, t], ['ramp', v, t], ['target', v, t, c]).
 * A decoded buffer is { bytes } (the size of the file it came from); __audio.decoded counts
 * the decodings. With __audio.holdDecoding set, decodings wait for __audio.finishDecoding().
 * With `suspended` the context starts suspended, as one made without a press does, and runs
 * from its first resume() (__audio.resumes counts them).
 */
export function recordingAudio({ suspended = false } = {}) {
  const origin = performance.now();
  const held = [];
  const audio = {
    sources: [],
    decoded: 0,
    destination: { kind: 'destination' },
    holdDecoding: false,
    resumes: 0,
    finishDecoding() {
      audio.holdDecoding = false;
      for (const finish of held.splice(0)) finish();
    },
  };
  window.__audio = audio;
  class Param {
    constructor(value) {
      this.value = value;
      this.events = [];
    }
    cancelScheduledValues(time) {
      this.events.push(['cancel', time]);
    }
    setValueAtTime(value, time) {
      this.events.push(['set', value, time]);
    }
    linearRampToValueAtTime(value, time) {
      this.events.push(['ramp', value, time]);
    }
    exponentialRampToValueAtTime(value, time) {
      this.events.push(['exp', value, time]);
    }
    setTargetAtTime(value, time, constant) {
      this.events.push(['target', value, time, constant]);
    }
  }
  const node = (extra) => ({
    connect(to) {
      this.to = to;
    },
    ...extra,
  });
  window.AudioContext = class {
    constructor() {
      this.state = suspended ? 'suspended' : 'running';
      this.destination = audio.destination;
      this.baseLatency = 0.005;
      this.outputLatency = 0.02;
      audio.context = this;
    }
    get currentTime() {
      return (performance.now() - origin) / 1000;
    }
    createGain() {
      return node({ gain: new Param(1) });
    }
    createOscillator() {
      return node({ frequency: new Param(0), start() {}, stop() {} });
    }
    createBufferSource() {
      return node({
        playbackRate: new Param(1),
        start(time) {
          this.startTime = time;
          audio.sources.push(this);
        },
        stop(time) {
          this.stopTime = time;
        },
      });
    }
    decodeAudioData(bytes) {
      const decode = () => {
        audio.decoded += 1;
        return { bytes: bytes.byteLength };
      };
      if (!audio.holdDecoding) return Promise.resolve(decode());
      return new Promise((resolve) => held.push(() => resolve(decode())));
    }
    resume() {
      audio.resumes += 1;
      this.state = 'running';
      return Promise.resolve();
    }
  };
}
