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
      // The tables of the objects a renderer makes, with the call that deletes each kind.
      var deleters = {
        buffers: 'deleteBuffer', programs: 'deleteProgram', framebuffers: 'deleteFramebuffer',
        renderbuffers: 'deleteRenderbuffer', textures: 'deleteTexture', shaders: 'deleteShader',
        vaos: 'deleteVertexArray',
      };
      var deleteContext = GL.deleteContext;
      GL.deleteContext = function(handle) {
        var gl = GL.contexts[handle] && GL.contexts[handle].GLctx;
        deleteContext(handle);
        if (!gl || GL.contexts.some(function(context) { return context; })) {
          return;
        }
        Object.keys(deleters).forEach(function(name) {
          var table = GL[name];
          table.forEach(function(object) {
            if (object && gl[deleters[name]]) {
              gl[deleters[name]](object);
            }
          });
          table.length = 0;
        });
      };
      // What each table holds, its slots and the objects in them, for the browser tests to see
      // that plays leave nothing behind (tests/web/gl-objects.test.mjs).
      Module['glTables'] = function() {
        var tables = {};
        ['contexts'].concat(Object.keys(deleters)).forEach(function(name) {
          tables[name] = {
            slots: GL[name].length,
            objects: GL[name].filter(function(object) { return object; }).length,
          };
        });
        return tables;
      };
    })();`,
});
