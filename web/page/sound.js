// The sound context, owned here alone. It is made ahead of time and kept suspended, so the start
// gesture has only to resume it; SDL's audio takes the context it finds on Module.SDL2 and closes
// it at its teardown. Suspended while the page is hidden; closed here whenever a run stops with it
// still open (a failure before SDL opened its sound, a file that could not be loaded).
'use strict';

// eslint-disable-next-line no-unused-vars
const sound = (() => {
  const current = () => Module.SDL2?.audioContext;

  // The browser's first sound context also brings up its sound output, which holds the page up
  // (Chromium: 50 to 90 ms on two cores). A media element that loads a silent sound, and never
  // plays it, brings the output up away from the page's thread; the context then comes at once.
  // Once a page; settles after a second whatever happens. The element is left to the garbage
  // collector: taking its sound away would tear its player down, itself a long wait.
  let outputUp = null;
  function bringUpOutput() {
    outputUp ??= new Promise((done) => {
      const element = new Audio();
      element.addEventListener('canplaythrough', done, { once: true });
      element.addEventListener('error', done, { once: true });
      setTimeout(done, 1000);
      element.preload = 'auto';
      // A WAV file of no samples: 22,050 Hz, 16 bits, mono.
      element.src = 'data:audio/wav;base64,UklGRiQAAABXQVZFZm10IBAAAAABAAEAIlYAAESsAAACABAAZGF0YQAAAAA=';
    });
    return outputUp;
  }

  return {
    // A suspended context for the next run, unless one is waiting already; settles once it is
    // suspended, as SDL's sound may then open on it and pull no sample. A page that has had a
    // gesture may get one the browser starts on its own (Firefox does so a moment later): it waits
    // suspended all the same.
    async make() {
      if (current() || typeof AudioContext === 'undefined') {
        return;
      }
      await bringUpOutput();
      // A gesture's start may have made one meanwhile.
      if (current()) {
        return;
      }
      Module.SDL2 ??= {};
      const context = new AudioContext();
      Module.SDL2.audioContext = context;
      await context.suspend().catch(() => {});
    },

    // Inside a gesture: browsers let sound start only there.
    resume() {
      const context = current();
      if (context && context.state !== 'closed') {
        context.resume().catch(() => {});
      }
    },

    suspend() {
      current()?.suspend().catch(() => {});
    },

    // After a run: whatever context SDL left open is closed and forgotten.
    drop() {
      const context = current();
      if (context) {
        Module.SDL2.audioContext = undefined;
        if (context.state !== 'closed') {
          context.close().catch(() => {});
        }
      }
    },
  };
})();
