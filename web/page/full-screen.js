// Full screen, owned here alone: the page says whether it wants it (while the intro plays) and this
// gets the browser there and back. Browsers grant it only right after a gesture, and take Escape
// for themselves to leave it; a visitor leaving it is told through `onLeftByVisitor`.
'use strict';

// eslint-disable-next-line no-unused-vars
const fullScreen = (() => {
  // What the page wants; whether the browser is there, as its last change event said (hiding the
  // page leaves full screen without a word until the page shows again); and an exit the page
  // asked for, still under way.
  let wanted = false;
  let shown = false;
  let leaving = false;
  const touch = matchMedia('(pointer: coarse)').matches;
  let leftByVisitor = () => {};

  // On a phone, held sideways too where the browser lets full screen turn it.
  function enter() {
    if (leaving || !document.fullscreenEnabled || document.fullscreenElement) {
      return;
    }
    document.documentElement.requestFullscreen({ navigationUI: 'hide' }).then(() => {
      if (touch && screen.orientation?.lock) {
        screen.orientation.lock('landscape').catch(() => {});
      }
    }, () => {});
  }

  function leave() {
    if (document.fullscreenElement && !leaving) {
      leaving = true;
      document.exitFullscreen().catch(() => {
        leaving = false;
      });
    }
  }

  // A start made while an exit is under way enters again once it is done; a full screen granted
  // after it stopped being wanted is left at once.
  document.addEventListener('fullscreenchange', () => {
    shown = document.fullscreenElement !== null;
    const asked = leaving;
    leaving = false;
    if (shown !== wanted) {
      if (shown) {
        leave();
      } else if (asked) {
        enter();
      } else {
        leftByVisitor();
      }
    }
  });

  return {
    // Wanted: inside a gesture, or while the browser still counts one as just made.
    want(yes) {
      wanted = yes;
      if (yes) {
        enter();
      } else {
        leave();
      }
    },
    get shown() {
      return shown;
    },
    set onLeftByVisitor(handler) {
      leftByVisitor = handler;
    },
  };
})();
