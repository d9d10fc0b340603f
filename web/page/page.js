// The page around the intro: its state on document.body.dataset.state ("loading", "start",
// "playing", "ended", "failed", or "unloaded" when a file could not be had), how far loading is, which gestures start it, when the page ends
// it (leaving full screen, hiding the page, a tap), the fatal report in #panic, and the pacing
// figures the benchmark reads. The intro itself runs in web/web_main.cpp.
'use strict';

const pacing = { gestureAt: 0, firstPassAt: 0, passes: 0 };
window.marshWaltzPacing = pacing;

const hint = document.getElementById('hint');
const progress = document.getElementById('progress');
const again = document.getElementById('again');

// A phone or tablet: the words say tap, and a tap ends the intro as Escape does.
const touch = matchMedia('(pointer: coarse)').matches;
const words = touch ? {
  start: 'tap to start',
  soon: 'starting as soon as it has loaded…',
  again: 'ready: tap again to start',
  how: 'With sound. Full screen where your browser allows it. A tap ends it.',
} : {
  start: 'click or press a key',
  soon: 'starting as soon as it has loaded…',
  again: 'ready: click or press a key again to start',
  how: null,
};
if (words.how) {
  document.getElementById('how').textContent = words.how;
}

// A click or key made before the intro could start; kept until it can.
let gestureWhileLoading = false;

function state() {
  return document.body.dataset.state;
}

// An exit from full screen the page asked for (at the end or after a failure), until the browser
// has left: leaving full screen ends a run only when the visitor does it.
let leaving = false;
// A start made while that exit is still under way: full screen is asked for again once it is done.
let enterOnceLeft = false;
// Full screen as its last change event said. Hiding the page leaves full screen without a word
// until the page shows again, so this says what document.fullscreenElement no longer does.
let fullScreen = false;

// Full screen where the browser allows it (the canvas is scaled to fit either way); on a phone,
// held sideways too where the browser lets full screen turn it.
function enterFullScreen() {
  if (leaving) {
    enterOnceLeft = true;
    return;
  }
  if (!document.fullscreenEnabled || document.fullscreenElement) {
    return;
  }
  document.documentElement.requestFullscreen({ navigationUI: 'hide' }).then(() => {
    if (touch && screen.orientation?.lock) {
      screen.orientation.lock('landscape').catch(() => {});
    }
  }, () => {});
}

function leaveFullScreen() {
  if (document.fullscreenElement && !leaving) {
    leaving = true;
    document.exitFullscreen().catch(() => {
      leaving = false;
    });
  }
}

function start() {
  pacing.gestureAt = performance.now();
  enterFullScreen();
  // The sound context made while the page waited: a gesture made during loading came before it
  // existed, so nothing has resumed it yet.
  const sound = Module.SDL2?.audioContext;
  if (sound?.state === 'suspended') {
    sound.resume().catch(() => {});
  }
  Module._marshWaltzStart();
}

function end() {
  Module._marshWaltzEnd();
}

// The browser grants full screen and sound only right after a gesture (about five seconds). A
// gesture made while loading starts the intro once it is ready if that is still so; later, the
// intro would start small and, in some browsers, silent, so the page asks for another one.
function startIfAskedWhileLoading() {
  if (!gestureWhileLoading) {
    return;
  }
  gestureWhileLoading = false;
  if (navigator.userActivation?.isActive) {
    // After main has returned, not from inside it.
    setTimeout(() => {
      if (state() === 'start') {
        start();
      }
    });
  } else {
    hint.textContent = words.again;
  }
}

// The WebGL the intro draws with, tried on a canvas of its own.
function webglWorks() {
  const canvas = document.createElement('canvas');
  return canvas.getContext('webgl') !== null || canvas.getContext('experimental-webgl') !== null;
}

function explainFailure(report) {
  document.getElementById('panic').textContent = report;
  const reason = document.getElementById('reason');
  const advice = document.getElementById('advice');
  if (!webglWorks()) {
    reason.textContent = 'This browser has WebGL turned off, or cannot use it on this computer, ' +
      'and the intro needs WebGL to draw.';
    advice.textContent = 'Turn on WebGL (in some browsers: hardware acceleration) in the ' +
      'browser\'s settings and reload the page, or open the page in another browser.';
  } else {
    reason.textContent = '';
    advice.textContent = 'Reloading the page fetches the intro\'s files again, which helps if a ' +
      'download was cut short. If the same report comes back, the files on this site are damaged.';
  }
}

function show(newState, report) {
  document.body.dataset.state = newState;
  if (newState === 'start') {
    hint.textContent = words.start;
    startIfAskedWhileLoading();
  }
  if (newState === 'failed') {
    explainFailure(report);
  }
  if (newState === 'unloaded') {
    document.getElementById('unloaded-report').textContent = report;
    // The advice to open the single file; that file itself has none.
    const advice = document.getElementById('from-disk');
    if (advice) {
      advice.hidden = location.protocol !== 'file:';
    }
  }
  if (newState === 'ended' || newState === 'failed' || newState === 'unloaded') {
    leaveFullScreen();
  }
  if (newState === 'ended') {
    // Once its panel shows: a hidden button takes no focus.
    again.focus();
  }
}

// How far loading is, by the bytes of both files as load.js reads them. Until their sizes are
// known the bar only shows that something is on its way.
let shownShare = 0;
function showProgress(loaded, total) {
  if (!(total > 0)) {
    return;
  }
  shownShare = Math.max(shownShare, Math.min(loaded / total, 1));
  progress.value = shownShare;
  if (state() === 'loading' && !gestureWhileLoading) {
    hint.textContent = `loading… ${Math.floor(shownShare * 100)} %`;
  }
}

// Read by load.js and intro.js, which the page runs after this file.
var Module = {
  canvas: document.getElementById('canvas'),
  onIntroState: show,
  onIntroProgress: showProgress,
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

// Keys pressed on purpose: a character (Space among them) or Enter, alone or with Shift. Never a
// modifier, Tab, a function key, Escape, or the first key of a shortcut held with Ctrl, Alt or
// Meta; nor a key held down and repeating.
function deliberate(event) {
  if (event.type !== 'keydown') {
    return true;
  }
  if (event.ctrlKey || event.altKey || event.metaKey || event.repeat || event.isComposing) {
    return false;
  }
  return [...event.key].length === 1 || event.key === 'Enter';
}

// A tap on the playing intro ends it, as touch devices have no Escape key. SDL keeps touches on
// the canvas from turning into clicks, so the tap is seen as it lifts; the click it may still
// make once SDL has gone must not start the intro again.
let tapEnded = false;
window.addEventListener('pointerdown', () => {
  tapEnded = false;
}, true);
window.addEventListener('pointerup', (event) => {
  if (event.pointerType === 'touch' && state() === 'playing') {
    tapEnded = true;
    end();
  }
}, true);

// The start gesture, run inside its own event handler: browsers grant full screen and sound only
// there.
function onGesture(event) {
  if (!deliberate(event) || (event.type === 'click' && tapEnded)) {
    return;
  }
  if (state() === 'loading') {
    gestureWhileLoading = true;
    hint.textContent = words.soon;
  } else if (state() === 'start' || state() === 'ended') {
    start();
  }
}
window.addEventListener('keydown', onGesture, true);
window.addEventListener('click', onGesture, true);

// In full screen the browser keeps Escape for itself and leaves full screen: that ends it too. A
// full screen granted only after the intro ended or failed is left at once.
document.addEventListener('fullscreenchange', () => {
  fullScreen = document.fullscreenElement !== null;
  if (fullScreen) {
    if (state() !== 'playing') {
      leaveFullScreen();
    }
    return;
  }
  const asked = leaving;
  leaving = false;
  if (enterOnceLeft) {
    enterOnceLeft = false;
    if (state() === 'playing') {
      enterFullScreen();
    }
  } else if (!asked && state() === 'playing') {
    end();
  }
});

// The sound must not play on alone while the page is hidden. In full screen, which hiding the
// page leaves anyway, the intro ends at once; in a window the passes and the sound both wait and
// go on together when the page shows again. Some browsers still run a hidden page's animation
// frames now and then, so the passes are paused outright.
document.addEventListener('visibilitychange', () => {
  if (state() !== 'playing') {
    return;
  }
  const sound = Module.SDL2?.audioContext;
  if (document.hidden && fullScreen) {
    end();
  } else if (document.hidden) {
    Module.pauseMainLoop();
    sound?.suspend();
  } else {
    Module.resumeMainLoop();
    sound?.resume();
  }
});
