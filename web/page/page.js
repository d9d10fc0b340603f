// The page around the intro: its state on document.body.dataset.state, the fatal report in
// #panic, the end when the browser leaves full screen, and the pacing figures the benchmark reads.
// The intro itself starts on the gesture, inside its own event handler (web/web_main.cpp).
'use strict';

const pacing = { gestureAt: 0, firstPassAt: 0, passes: 0 };
window.marshWaltzPacing = pacing;
let ready = false;

function show(state, report) {
  if (state === 'start') {
    ready = true;
    document.getElementById('hint').textContent = 'click or press any key';
  }
  if (state === 'failed') {
    document.getElementById('panic').textContent = report;
  }
  if (state === 'unloaded') {
    document.getElementById('unloaded-report').textContent = report;
    // The advice to open the single file; that file itself has none.
    const advice = document.getElementById('from-disk');
    if (advice) {
      advice.hidden = location.protocol !== 'file:';
    }
  }
  if ((state === 'ended' || state === 'failed') && document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  }
  if (state === 'ended') {
    document.getElementById('again').focus();
  }
  document.body.dataset.state = state;
}

// Read by load.js and intro.js, which the page runs after this file.
var Module = {
  canvas: document.getElementById('canvas'),
  onIntroState: show,
  onIntroPass(passes) {
    pacing.passes = passes;
    if (passes === 1) {
      pacing.firstPassAt = performance.now();
    }
  },
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  onAbort: (what) => show('failed', `panic: ${what}`),
};

// The start gesture, seen before the intro's own handler: the whole page goes full screen where the
// browser allows it (the canvas is scaled to fit either way), and the moment is kept for the
// benchmark.
for (const type of ['keydown', 'click']) {
  window.addEventListener(type, (event) => {
    const waiting = ['start', 'ended'].includes(document.body.dataset.state);
    if (waiting && ready && event.key !== 'Escape') {
      pacing.gestureAt = performance.now();
      if (document.fullscreenEnabled && !document.fullscreenElement) {
        document.documentElement.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
      }
    }
  }, true);
}

// In full screen the browser keeps Escape for itself and leaves full screen: that ends it too.
document.addEventListener('fullscreenchange', () => {
  if (!document.fullscreenElement && document.body.dataset.state === 'playing') {
    Module._marshWaltzQuit();
  }
});
