// Linked into intro.js in place of emscripten's own helper of the same name, which SDL calls each
// time it opens its AudioContext. That one leaves six once-only listeners on the document and the
// canvas per context; those that never fire keep every closed context, and so every play, alive.
// This one listens on the document only and drops its listeners when the context closes.
mergeInto(LibraryManager.library, {
  $autoResumeAudioContext__deps: [],
  $autoResumeAudioContext: function(context) {
    var closed = new AbortController();
    // The page starts the intro from a gesture, so the context normally runs from the start; a
    // browser that still holds it back lets the next gesture resume it.
    var resume = function() {
      if (context.state === 'suspended') {
        context.resume();
      }
    };
    ['keydown', 'mousedown', 'touchstart'].forEach(function(type) {
      document.addEventListener(type, resume, { signal: closed.signal });
    });
    // SDL closes the context at its teardown; not every browser reports that as a state change
    // (Firefox now and then does not), so the close itself drops the listeners too.
    var close = context.close.bind(context);
    context.close = function() {
      closed.abort();
      return close();
    };
    context.addEventListener('statechange', function() {
      if (context.state === 'closed') {
        closed.abort();
      }
    }, { signal: closed.signal });
  },
});
