// Linked into intro.js in place of emscripten's own helper of the same name, which SDL calls each
// time it opens its AudioContext. That one leaves six once-only listeners on the document and the
// canvas per context, and those that never fire keep every closed context, and so every play,
// alive. The page's sound owner (web/page/sound.js) makes the context, resumes it inside the
// start gesture and closes it, so this one has nothing to do.
mergeInto(LibraryManager.library, {
  $autoResumeAudioContext__deps: [],
  $autoResumeAudioContext: function() {},
});
