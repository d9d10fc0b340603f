// The sound context, owned here alone. It is made ahead of time and kept suspended, so the start
// gesture has only to resume it; SDL's audio takes the context it finds on Module.SDL2 and closes
// it at its teardown. Suspended while the page is hidden; closed here whenever a run stops with it
// still open (a failure before SDL opened its sound, a file that could not be loaded).
'use strict';

// eslint-disable-next-line no-unused-vars
const sound = (() => {
  const current = () => Module.SDL2?.audioContext;

  return {
    // A suspended context for the next run, unless one is waiting already; settles once it is
    // suspended, as SDL's sound may then open on it and pull no sample. A page that has had a
    // gesture may get one the browser starts on its own (Firefox does so a moment later): it waits
    // suspended all the same.
    make() {
      if (current() || typeof AudioContext === 'undefined') {
        return Promise.resolve();
      }
      Module.SDL2 ??= {};
      const context = new AudioContext();
      Module.SDL2.audioContext = context;
      return context.suspend().catch(() => {});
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
