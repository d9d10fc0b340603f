// The page around the intro: its states, one table of what each shows and does on entry; which
// gestures start the intro; when the page ends it (leaving full screen, hiding the page, a tap);
// and the pacing figures the benchmark reads. Sound, full screen and loading have owners of their
// own (sound.js, full-screen.js, loading.js); the intro itself runs in web/web_main.cpp.
'use strict';
/* global sound, fullScreen, loadIntro */

// For the benchmark and the tests: the gesture and the first pass of the latest run, its passes so
// far, and whether the next run is set up, waiting for its gesture.
const pacing = { gestureAt: 0, firstPassAt: 0, passes: 0, prepared: false };
window.marshWaltzPacing = pacing;

const hint = document.getElementById('hint');
const progressBar = document.getElementById('progress');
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

function start() {
  pacing.gestureAt = performance.now();
  fullScreen.want(true);
  sound.resume();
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

// A run is over, however it ended: full screen is left, and the sound SDL may have left open is
// closed.
function stopped() {
  fullScreen.want(false);
  sound.drop();
}

// The canvas's WebGL context, made ahead of SDL, which takes it as it is. The attributes are those
// SDL's renderer asks for (getContext hands the first context back, whatever a later caller asks).
function makeGraphics() {
  return Module.canvas.getContext('webgl',
    { alpha: false, depth: true, stencil: false, antialias: false });
}

// Its extensions, which SDL would otherwise switch on as it takes the context, one task each as
// together they take a while; SDL_Init's joystick part asks for gamepads.
async function warmUpGraphics(gl) {
  for (const extension of gl?.getSupportedExtensions() ?? []) {
    if (!extension.includes('lose_context') && !extension.includes('debug')) {
      await nextTask();
      gl.getExtension(extension);
    }
  }
  navigator.getGamepads?.();
}

// A browser's first WebGL context also brings up its graphics side, which takes long (about half a
// second with a software renderer) and would hold the page up. A worker's context takes that wait
// off the page's thread; the canvas's own then comes at once. Settles once the worker has drawn,
// at once where a worker cannot, and after two seconds whatever happens.
function warmUpGraphicsElsewhere() {
  return new Promise((done) => {
    let worker;
    const finish = () => {
      worker?.terminate();
      done();
    };
    try {
      const source = 'new OffscreenCanvas(1, 1).getContext("webgl"); postMessage(0);';
      const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      worker = new Worker(url);
      URL.revokeObjectURL(url);
      worker.onmessage = finish;
      worker.onerror = finish;
      setTimeout(finish, 2000);
    } catch {
      finish();
    }
  });
}

// One task later, so that the page can answer what came meanwhile.
function nextTask() {
  return new Promise((next) => {
    setTimeout(next);
  });
}

// One task later, and once the page has painted (a hidden page paints nothing; then a moment later).
function nextPaint() {
  return new Promise((painted) => {
    const later = () => setTimeout(painted);
    requestAnimationFrame(later);
    setTimeout(later, 100);
  });
}

// SDL has opened its window, and so sized the canvas: the page's WebGL context may be made.
let windowOpen = false;

// The next run made ready while the page waits for a gesture, so that the gesture has only to
// resume the sound, ask for full screen and start the passes: making the WebGL context, SDL's
// re-sizing of the canvas, linking the renderer's programs and taking in the textures were most of
// a first start. The sound context comes before SDL's set-up, suspended, as SDL opens its sound on
// it and starts the music there (web/web_main.cpp). Each step is a task of its own, SDL's set-up one step of it
// at a time, after the page has painted, so that the page keeps answering. The WebGL context comes
// once SDL has sized the canvas, before its renderer takes it: sizing a canvas that has one
// reallocates its drawing buffer, a long wait with a software renderer. The first frame, drawn
// hidden, comes a picture at a time. A gesture that comes first prepares the rest at once.
async function prepare() {
  await nextTask();
  await warmUpGraphicsElsewhere();
  await sound.make();
  await nextPaint();
  do {
    await nextTask();
    if (windowOpen) {
      windowOpen = false;
      await warmUpGraphics(makeGraphics());
      await nextTask();
    }
  } while (!Module._marshWaltzPrepare());
  do {
    await nextTask();
  } while (!Module._marshWaltzWarmUp());
}

// Each state: the panel it shows (the canvas shows while playing), and what it does on entry.
const states = {
  loading: { panel: 'start', enter() {} },
  // Loaded and prepared, waiting for a gesture.
  start: {
    panel: 'start',
    enter() {
      hint.textContent = words.start;
      startIfAskedWhileLoading();
    },
  },
  playing: {
    panel: null,
    enter() {
      pacing.prepared = false;
    },
  },
  ended: {
    panel: 'ended',
    enter() {
      stopped();
      prepare();
      // Once its panel shows: a hidden button takes no focus.
      again.focus();
    },
  },
  failed: {
    panel: 'failed',
    enter(report) {
      stopped();
      explainFailure(report);
    },
  },
  // A file that could not be had; `advice` says what to do.
  unloaded: {
    panel: 'unloaded',
    enter(report, advice) {
      stopped();
      document.getElementById('unloaded-report').textContent = report;
      document.getElementById('unloaded-advice').textContent = advice ?? '';
      // The advice to open the one-file edition; that file itself has none.
      const fromDisk = document.getElementById('from-disk');
      if (fromDisk) {
        fromDisk.hidden = location.protocol !== 'file:';
      }
    },
  },
};

function show(newState, ...details) {
  document.body.dataset.state = newState;
  for (const panel of document.querySelectorAll('.panel')) {
    panel.hidden = panel.id !== states[newState].panel;
  }
  states[newState].enter(...details);
}

// How far loading is, by the bytes of both binary files. Until they start coming the bar only
// shows that something is on its way.
let shownShare = 0;
function showProgress(loaded, total) {
  shownShare = Math.max(shownShare, Math.min(loaded / total, 1));
  progressBar.value = shownShare;
  if (state() === 'loading' && !gestureWhileLoading) {
    hint.textContent = `loading… ${Math.floor(shownShare * 100)} %`;
  }
}

// Files whose bytes have stopped coming for a while, named until they come again.
function showSlow(names) {
  const slow = document.getElementById('slow');
  slow.hidden = !names || state() !== 'loading';
  if (names) {
    slow.textContent = `${names.join(' and ')} ${names.length > 1 ? 'are' : 'is'} slow to ` +
      'arrive: nothing has come for a while. Reloading the page tries again.';
  }
}

// What the intro tells the page: a state to show, or how far getting the next run ready has come.
const steps = {
  loaded: prepare,
  window() {
    windowOpen = true;
  },
  prepared() {
    pacing.prepared = true;
    if (state() === 'loading') {
      show('start');
    }
  },
};

// Read by intro.js, which the page loads after this script.
window.Module = {
  canvas: document.getElementById('canvas'),
  onIntroState: (name, ...details) => (steps[name] ?? show.bind(null, name))(...details),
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
// make once SDL has gone, on Play again perhaps, must not start the intro again.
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
// there. A click starts it from the start screen; on the end screen, Play again does.
function onGesture(event) {
  if (!deliberate(event)) {
    return;
  }
  if (state() === 'loading') {
    gestureWhileLoading = true;
    hint.textContent = words.soon;
  } else if (state() === 'start' || (state() === 'ended' && event.type === 'keydown')) {
    start();
  }
}
window.addEventListener('keydown', onGesture, true);
// SDL is set up before the gesture and listens for keys on the window, where it would keep Tab and
// some other keys from the browser. Until the intro plays, keys are the page's alone.
for (const type of ['keydown', 'keypress', 'keyup']) {
  window.addEventListener(type, (event) => {
    if (state() !== 'playing') {
      event.stopPropagation();
    }
  }, true);
}
window.addEventListener('click', onGesture, true);
again.addEventListener('click', () => {
  if (state() === 'ended' && !tapEnded) {
    start();
  }
});

// In full screen the browser keeps Escape for itself and leaves full screen: that ends it too.
fullScreen.onLeftByVisitor = () => {
  if (state() === 'playing') {
    end();
  }
};

// The sound must not play on alone while the page is hidden. In full screen, which hiding the
// page leaves anyway, the intro ends at once; in a window the passes and the sound both wait and
// go on together when the page shows again. Some browsers still run a hidden page's animation
// frames now and then, so the passes are paused outright.
document.addEventListener('visibilitychange', () => {
  if (state() !== 'playing') {
    return;
  }
  if (document.hidden && fullScreen.shown) {
    end();
  } else if (document.hidden) {
    Module.pauseMainLoop();
    sound.suspend();
  } else {
    Module.resumeMainLoop();
    sound.resume();
  }
});

loadIntro({
  failed: (report, advice) => show('unloaded', report, advice),
  progress: showProgress,
  slow: showSlow,
});
