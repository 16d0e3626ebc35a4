// The tune to take away: the PCM block as a WAV file (the block itself after a 44-byte header),
// downloaded from the page with no server, named wave.wav for the built-in song and after its
// first values otherwise. Loaded by the page and by the worker (which builds the file in place).
const WaveSave = (() => {
  const HEADER_BYTES = 44;

  // A WAV file with room for `samples` samples of the format after its header, the header written.
  function wavFile({ rate, channels, bytesPerSample }, samples) {
    const data = samples * bytesPerSample;
    const file = new Uint8Array(HEADER_BYTES + data);
    const view = new DataView(file.buffer);
    const text = (at, s) => { for (let i = 0; i < s.length; ++i) file[at + i] = s.charCodeAt(i); };
    text(0, 'RIFF');
    view.setUint32(4, 36 + data, true);
    text(8, 'WAVEfmt ');
    view.setUint32(16, 16, true);
    view.setUint16(20, 1, true); // PCM
    view.setUint16(22, channels, true);
    view.setUint32(24, rate, true);
    view.setUint32(28, rate * channels * bytesPerSample, true);
    view.setUint16(32, channels * bytesPerSample, true);
    view.setUint16(34, 8 * bytesPerSample, true);
    text(36, 'data');
    view.setUint32(40, data, true);
    return file;
  }

  // The file's name: wave.wav for the built-in song; else wave- and the first few note values of
  // its text form, and a hash of the whole, so that two tunes that begin alike are told apart.
  function fileName(isSong, notesText) {
    if (isSong) return 'wave.wav';
    const values = notesText.replace(/#.*$/gm, '').split(/\s+/).filter((v) => v && v !== '-' && v !== 'end');
    let hash = 0x811c9dc5;
    for (let i = 0; i < notesText.length; ++i) hash = Math.imul(hash ^ notesText.charCodeAt(i), 0x01000193) >>> 0;
    return `wave-${[...values.slice(0, 4), hash.toString(16).padStart(8, '0')].join('-')}.wav`;
  }

  // Hands the file to the browser as a download.
  function download(file, name) {
    const url = URL.createObjectURL(new Blob([file], { type: 'audio/wav' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // The file of a block the page holds.
  function withBlock(format, pcm) {
    const file = wavFile(format, pcm.length);
    file.set(new Uint8Array(pcm.buffer, pcm.byteOffset, pcm.byteLength), HEADER_BYTES);
    return file;
  }

  // The Edit panel's Save: the notes written there rendered by a worker of their own and saved;
  // say(line) tells how it went.
  function saveNotes(build, notes, say) {
    say('Rendering the tune to save…');
    const worker = new Worker(`wave-worker.js?build=${build}`);
    const done = (line) => { worker.terminate(); say(line); };
    worker.onmessage = ({ data }) => {
      if (data.notesError !== undefined) {
        done(`These notes cannot be saved: ${data.notesError}`);
      } else if (data.file) {
        download(data.file, data.name);
        done(`The tune is saved as ${data.name}.`);
      } else if (data.error) {
        done(`The tune cannot be saved here: ${data.error}`);
      }
    };
    worker.onerror = (event) => done(`The tune cannot be saved here: ${event.message || 'the render failed'}`);
    worker.postMessage({ notes, save: true });
  }

  return { HEADER_BYTES, wavFile, fileName, download, withBlock, saveNotes };
})();
