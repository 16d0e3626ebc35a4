// The first thing the page runs, from its head: which module this browser takes, and the worker
// that fetches and compiles it at once (streaming), while the rest of the page is still parsed.
'use strict';

const WaveStart = (() => {
  // A module of one function returning a v128 constant: valid only where WebAssembly has SIMD.
  const SIMD_PROBE = new Uint8Array([
    0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 22, 1, 20, 0, 253, 12, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11,
  ]);

  // The SIMD module where the browser runs it; ?build=portable or ?build=simd asks for one.
  function chooseBuild() {
    const asked = new URLSearchParams(location.search).get('build');
    if (asked === 'portable' || asked === 'simd') return asked;
    return WebAssembly.validate(SIMD_PROBE) ? 'simd' : 'portable';
  }

  const build = chooseBuild();
  const worker = new Worker(`wave-worker.js?build=${build}`);
  return { build, worker };
})();
