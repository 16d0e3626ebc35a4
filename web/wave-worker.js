// Wave's render, off the page's thread: loads the module the page asks for (wave-worker.js?build=simd
// or portable) as soon as it starts, passes on the console lines as the module prints them,
// renders, and hands the block back by transfer.
//
// The page sends { columns, notes } once (notes: a sequence's text form, or null for the
// built-in song), then { reset } after OK; or { notes, save: true } for a WAV file of the
// notes' tune, or { limitsOnly: true } for what the Edit panel says alone. The worker answers with
//   { limits }                                  first: where notes stop rising (pairs of first unit
//                                               and highest byte)
//   { notesError }                              instead of all else, if notes is no sequence
//   { file, name }                              in place of the rest for save: the WAV file, its name
//   { line }                                    each console line, as it is printed
//   { path, format, prompt, notesText }         once the module runs: its render path, the block's
//                                               format and length, the prompt's sentence and caption,
//                                               the notes it renders in the text form, the name
//                                               of its WAV file
//   { pcm, renderMs }                           the block as 16-bit PCM, the render's time
//   { transferred }                             whether the worker's copy went with it
//   { envelope }                                the waveform's envelope
//   { reset: true }                             once the module's buffers are cleared
'use strict';

importScripts('wave-save.js', `wave-${new URLSearchParams(self.location.search).get('build')}.js`);

let printing = true;
const loaded = WaveCore({ print: (line) => printing && postMessage({ line }), printErr: (line) => console.error(line) });
let core = null;

// The lowest and highest sample of each of `columns` equal stretches of the block.
function envelopeOf(pcm, columns) {
  const envelope = new Int16Array(2 * columns);
  for (let c = 0, n = 0; c < columns; ++c) {
    const end = Math.floor(((c + 1) * pcm.length) / columns);
    let low = 0;
    let high = 0;
    for (; n < end; ++n) {
      const v = pcm[n];
      if (v < low) low = v;
      if (v > high) high = v;
    }
    envelope[2 * c] = low;
    envelope[2 * c + 1] = high;
  }
  return envelope;
}

// The notes to render, read by the module from their text form: "" where they are a sequence,
// else what is wrong and where.
function useNotes(text) {
  const input = new Uint8Array(core.HEAPU8.buffer, core._WaveNotesInput(), core._WaveNotesInputSize());
  const { read, written } = new TextEncoder().encodeInto(text, input);
  if (read < text.length) return 'more than 1 MiB: not a note sequence';
  return core.UTF8ToString(core._WaveUseNotes(written));
}

// Pairs of (first unit, highest byte that still rises), as the module lists them.
function risingLimits() {
  const limits = [];
  for (let at = core._WaveRisingLimits() / 4; core.HEAP32[at] >= 0; ++at) limits.push(core.HEAP32[at]);
  return limits;
}

async function render({ columns, notes, save, limitsOnly }) {
  printing = !save;
  core = await loaded;
  postMessage({ limits: risingLimits() });
  if (limitsOnly) return;
  if (notes !== null && notes !== undefined) {
    const notesError = useNotes(notes);
    if (notesError) {
      postMessage({ notesError });
      return;
    }
  }
  const format = { rate: core._WaveSampleRate(), channels: core._WaveChannels(), bytesPerSample: core._WavePcmSampleBytes() };
  format.samples = core._WavePcmBytes() / format.bytesPerSample;
  const notesText = core.UTF8ToString(core._WaveNotesText());
  const name = WaveSave.fileName(core._WaveIsSong(), notesText);
  if (save) {
    core._WaveResetSound();
    core._WaveRender();
    const file = WaveSave.wavFile(format, format.samples);
    file.set(core.HEAPU8.subarray(core._WavePcmBlock(), core._WavePcmBlock() + core._WavePcmBytes()), WaveSave.HEADER_BYTES);
    core._WaveResetSound();
    postMessage({ file, name }, [file.buffer]);
    return;
  }
  postMessage({
    path: core.UTF8ToString(core._WaveRenderPath()),
    format,
    prompt: { text: core.UTF8ToString(core._WavePromptText()), caption: core.UTF8ToString(core._WavePromptCaption()) },
    notesText,
    name,
  });

  core._WaveResetSound();
  const begin = performance.now();
  core._WaveRender(); // prints the two lines first, each posted at once
  const renderMs = performance.now() - begin;

  // Out of the module's memory (which cannot be handed over) into a buffer of its own, which is;
  // the waveform after it, from the module's copy, so that the sound need not wait for it.
  const block = new Int16Array(core.HEAPU8.buffer, core._WavePcmBlock(), format.samples);
  const pcm = block.slice();
  postMessage({ pcm, renderMs }, [pcm.buffer]);
  postMessage({ transferred: pcm.byteLength === 0 });
  const envelope = envelopeOf(block, columns);
  postMessage({ envelope }, [envelope.buffer]);
}

onmessage = ({ data }) => {
  if (data.reset) {
    core?._WaveResetSound();
    postMessage({ reset: true });
    return;
  }
  render(data).catch((e) => postMessage({ error: String(e && e.message || e) }));
};
