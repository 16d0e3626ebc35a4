// An AudioWorklet on the live graph, fed by the page's source: it records the first `frames` frames
// it sees, posts them, and then reports each change from sound to silence.
export const TAP = `class Tap extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.samples = new Float32Array(options.processorOptions.frames);
    this.filled = 0;
    this.first = -1;
    this.next = -1;
    this.gaps = 0;
    this.sounding = false;
    this.lastSound = -1;
  }
  process(inputs) {
    const channel = inputs[0][0];
    if (this.first < 0) this.first = this.next = currentFrame;
    if (currentFrame !== this.next) ++this.gaps;
    this.next = currentFrame + 128;
    let sound = false;
    for (let i = 0; i < 128; ++i) {
      const v = channel ? channel[i] : 0;
      if (v !== 0) { sound = true; this.lastSound = currentFrame + i; }
      if (this.filled < this.samples.length) this.samples[this.filled++] = v;
    }
    if (this.filled === this.samples.length) {
      this.filled = Infinity;
      this.port.postMessage({ first: this.first, gaps: this.gaps, samples: this.samples }, [this.samples.buffer]);
    }
    if (this.sounding && !sound) this.port.postMessage({ silentFrom: currentFrame, lastSound: this.lastSound });
    this.sounding = sound;
    return true;
  }
}
registerProcessor('wave-tap', Tap);`;
