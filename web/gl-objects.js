// Linked into intro.js: emscripten's GL layer, as each play uses it. The page makes one WebGL
// context and keeps it (web/page/page.js); each run's renderer opens a GL context on it and deletes
// it at the end. Left as they are, two things grow with every play:
// - the object tables: a new name is always one more than the last of any kind, and each table is
//   padded with empty slots up to it, so every table grows by every object any run made;
// - objects the renderer never deletes: SDL compiles a shader the browser cannot compile twice and
//   deletes only the second, so one shader a play stays in the table and in the browser.
// So a table hands out its own lowest free name, and deleting the last GL context deletes what is
// left in the tables, as a native driver frees a destroyed context's objects.
mergeInto(LibraryManager.library, {
  // Emscripten's own postset of GL declares GLctx; this one does too, then adjusts GL.
  $GL__postset: `var GLctx;
    GL.getNewId = function(table) {
      var id = table.indexOf(null, 1);
      if (id < 0) {
        id = Math.max(table.length, 1);
      }
      GL.counter = Math.max(GL.counter, id + 1);
      return id;
    };
    (function() {
      var deleteContext = GL.deleteContext;
      GL.deleteContext = function(handle) {
        var gl = GL.contexts[handle] && GL.contexts[handle].GLctx;
        deleteContext(handle);
        if (!gl || GL.contexts.some(function(context) { return context; })) {
          return;
        }
        [[GL.buffers, 'deleteBuffer'], [GL.programs, 'deleteProgram'],
          [GL.framebuffers, 'deleteFramebuffer'], [GL.renderbuffers, 'deleteRenderbuffer'],
          [GL.textures, 'deleteTexture'], [GL.shaders, 'deleteShader'],
          [GL.vaos, 'deleteVertexArray']].forEach(function(kind) {
          var table = kind[0];
          table.forEach(function(object) {
            if (object && gl[kind[1]]) {
              gl[kind[1]](object);
            }
          });
          table.length = 0;
        });
      };
    })();`,
});
