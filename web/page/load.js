// Loads the intro's two binary files for intro.js: intro.wasm, fetched and compiled while the
// scripts still arrive, and intro.data, the resources, unpacked into resources/ of the virtual
// file system before main runs. In the single-file page both come from the page itself (gzipped,
// in base64, in <script type="application/octet-stream"> elements named after the file).
// A file that cannot be had stops the loading with words on the page saying what to do.
'use strict';

(() => {
  const fromDisk = location.protocol === 'file:';
  let stopped = false;

  // Tells the page once, in words; the first failure is the one that matters.
  function stop(name, why) {
    if (!stopped) {
      stopped = true;
      Module.onIntroState('unloaded', `${name} could not be loaded: ${why}.`);
    }
  }

  // Downloaded bytes of both files, told to the page once both sizes are known.
  const progress = { loaded: 0, total: 0, sized: 0 };
  function count(bytes) {
    progress.loaded += bytes;
    if (progress.sized === 2) {
      Module.onIntroProgress?.(progress.loaded, progress.total);
    }
  }
  function counted(response, size) {
    progress.total += size;
    progress.sized += size > 0 ? 1 : 0;
    const counter = new TransformStream({
      transform(chunk, controller) {
        count(chunk.byteLength);
        controller.enqueue(chunk);
      },
    });
    return new Response(response.body.pipeThrough(counter), { headers: response.headers });
  }

  function typeOf(name) {
    return name.endsWith('.wasm') ? 'application/wasm' : 'application/octet-stream';
  }

  // The file inside the single-file page, unpacked as it is read.
  function embedded(name, element) {
    const text = element.textContent.trim();
    const packed = Uint8Array.from(atob(text), (character) => character.charCodeAt(0));
    const body = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
    const size = Number(element.dataset.size);
    return counted(new Response(body, { headers: { 'Content-Type': typeOf(name) } }), size);
  }

  // Pages opened from disk: Chromium refuses both fetch and XMLHttpRequest there, Firefox only
  // fetch, so the request that can work is the older one.
  function fromFile(name) {
    return new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open('GET', name);
      request.responseType = 'arraybuffer';
      request.onload = () => {
        if (request.response && (request.status === 0 || request.status === 200)) {
          count(request.response.byteLength);
          resolve(new Response(request.response, { headers: { 'Content-Type': typeOf(name) } }));
        } else {
          reject(new Error(`status ${request.status}`));
        }
      };
      request.onerror = () => reject(new Error('opened from disk, this browser does not let ' +
        'the page read the files beside it'));
      request.send();
    });
  }

  async function open(name) {
    const element = document.getElementById(name);
    if (element) {
      return embedded(name, element);
    }
    if (fromDisk) {
      return fromFile(name);
    }
    let response;
    try {
      response = await fetch(name);
    } catch {
      throw new Error('the network failed; check the connection and reload the page');
    }
    if (!response.ok) {
      throw new Error(`the server answered ${response.status} ${response.statusText}`.trim());
    }
    return counted(response, Number(response.headers.get('Content-Length') ?? 0));
  }

  // Streaming compilation needs the wasm type; a server that does not send it gets the slower way.
  async function compile(response) {
    if (response.headers.get('Content-Type') === 'application/wasm') {
      return WebAssembly.compileStreaming(response);
    }
    return WebAssembly.compile(await response.arrayBuffer());
  }

  const wasm = open('intro.wasm').then(compile);
  wasm.catch((error) => stop('intro.wasm', error.message));
  const data = open('intro.data').then((response) => response.arrayBuffer());
  data.catch((error) => stop('intro.data', error.message));

  // intro.data: one line of JSON naming each file and its size, then the files' bytes in order.
  function unpack(buffer) {
    const bytes = new Uint8Array(buffer);
    const lineEnd = bytes.indexOf(10);
    const files = JSON.parse(new TextDecoder().decode(bytes.subarray(0, lineEnd)));
    let at = lineEnd + 1;
    for (const [path, size] of files) {
      const slash = path.lastIndexOf('/');
      Module.FS_createPath('/', path.slice(0, slash), true, true);
      Module.FS_createDataFile(path, null, bytes.subarray(at, at + size), true, true, true);
      at += size;
    }
  }

  // Called by intro.js with the imports its module needs; answers later through `receive`.
  Module.instantiateWasm = (imports, receive) => {
    wasm.then((module) => WebAssembly.instantiate(module, imports)
      .then((instance) => receive(instance, module)))
      .catch((error) => {
        if (!stopped) {
          Module.onAbort(String(error));
        }
      });
    return {};
  };

  // What the start gesture would otherwise wait for, made ready as soon as main has run: creating
  // the canvas's WebGL context with its extensions and the sound context took most of a first
  // start, and SDL then takes both as they are, so the set-up inside the gesture stays the same.
  // The attributes are those SDL's renderer asks for (getContext hands the first context back,
  // whatever a later caller asks); SDL's audio uses a sound context it finds on Module.SDL2, which
  // stays suspended until the gesture resumes it. SDL_Init's joystick part asks for gamepads.
  function warmUp() {
    const gl = Module.canvas.getContext('webgl',
      { alpha: false, depth: true, stencil: false, antialias: false });
    for (const extension of gl?.getSupportedExtensions() ?? []) {
      if (!extension.includes('lose_context') && !extension.includes('debug')) {
        gl.getExtension(extension);
      }
    }
    Module.SDL2 ??= {};
    if (!Module.SDL2.audioContext && typeof AudioContext !== 'undefined') {
      Module.SDL2.audioContext = new AudioContext();
    }
    navigator.getGamepads?.();
  }
  Module.postRun = [].concat(Module.postRun ?? [], warmUp);
  // Seen before the intro's own handler: browsers let sound start only inside a gesture.
  for (const type of ['keydown', 'click', 'touchend']) {
    window.addEventListener(type, () => {
      if (Module.SDL2?.audioContext?.state === 'suspended') {
        Module.SDL2.audioContext.resume().catch(() => {});
      }
    }, true);
  }

  // main waits until the resources are in place.
  Module.preRun = [].concat(Module.preRun ?? [], () => {
    Module.addRunDependency('intro.data');
    data.then((buffer) => {
      unpack(buffer);
      Module.removeRunDependency('intro.data');
    }, () => {});
  });
})();
