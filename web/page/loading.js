// Loading, owned here alone: the intro's three files (intro.js, intro.wasm and intro.data, the
// resources, unpacked into resources/ of the virtual file system before main runs), how far they
// have come, and whether each arrived whole. In the one-file edition intro.js is inline and the
// two binary files are inside the page (gzipped, in base64, in <script type=
// "application/octet-stream"> elements named after the file).
// The page names the size and a checksum of each file (the JSON in #manifest, written by
// web/make-site.mjs), so a file cut short, zeroed, replaced by an error page or otherwise damaged
// on the way stops the loading with words naming it; so does a file whose bytes stop coming for a
// while, in words that stay until it moves again. Calls `failed(report, advice)` once, on the first
// failure, `progress(loaded, total)` as bytes arrive, and `slow(names)` with the files that have
// stalled (null once nothing has).
'use strict';

// eslint-disable-next-line no-unused-vars
function loadIntro({ failed, progress, slow }) {
  const manifest = JSON.parse(document.getElementById('manifest').textContent);
  const fromDisk = location.protocol === 'file:';
  // The one-file edition under whatever name it was saved as.
  const pageName = decodeURIComponent(location.pathname.split('/').pop() || 'marsh-waltz.html');
  let stopped = false;

  const advice = manifest.single
    ? `Fetch ${pageName} again: this copy of it is damaged.`
    : 'Reload the page to fetch it again. If it arrives damaged again, the copy on this site is ' +
      'damaged: marsh-waltz.html, beside it, holds the whole intro in one file.';

  function stop(name, why) {
    if (!stopped) {
      stopped = true;
      failed(manifest.single
        ? `${pageName} could not be loaded: the ${name} inside it is damaged (${why}).`
        : `${name} could not be loaded: ${why}.`, advice);
    }
  }

  // FNV-1a, 32 bits, carried over the chunks as they come.
  function checksum(sum, bytes) {
    let hash = sum;
    for (let i = 0; i < bytes.length; ++i) {
      hash = Math.imul(hash ^ bytes[i], 16777619);
    }
    return hash >>> 0;
  }

  // Bytes arrived of the two binary files, told once both sizes are known; and when anything last
  // arrived, for the watchdog.
  const waiting = new Set(['intro.js', 'intro.wasm', 'intro.data']);
  const counts = { loaded: 0, total: 0 };
  let movedAt = performance.now();
  for (const name of ['intro.wasm', 'intro.data']) {
    counts.total += manifest.files[name].size;
  }

  function arrived(name) {
    waiting.delete(name);
    movedAt = performance.now();
  }

  // The file's bytes as they come, counted, and at their end checked against the manifest;
  // `whole` settles with that check, or with the break when they stop short.
  function checked(name, body, brokeOff) {
    const { size, sum: expected } = manifest.files[name];
    const reader = body.getReader();
    let length = 0;
    let sum = 0x811c9dc5;
    let settle;
    const whole = new Promise((resolve, reject) => {
      settle = { resolve, reject };
    });
    const stream = new ReadableStream({
      async pull(controller) {
        let chunk;
        try {
          chunk = await reader.read();
        } catch (error) {
          settle.reject(new Error(brokeOff));
          controller.error(error);
          return;
        }
        if (chunk.done) {
          if (length !== size) {
            settle.reject(new Error(`it arrived with ${length} bytes instead of ${size}`));
          } else if (sum !== expected) {
            settle.reject(new Error('it arrived with other bytes than it was made with'));
          } else {
            arrived(name);
            settle.resolve();
          }
          controller.close();
          return;
        }
        length += chunk.value.byteLength;
        sum = checksum(sum, chunk.value);
        counts.loaded += chunk.value.byteLength;
        movedAt = performance.now();
        progress(counts.loaded, counts.total);
        controller.enqueue(chunk.value);
      },
      cancel(reason) {
        settle.reject(reason instanceof Error ? reason : new Error(String(reason)));
        return reader.cancel(reason);
      },
    });
    return { stream, whole };
  }

  // The file inside the one-file edition: its base64 text decoded and unzipped as it is read.
  function embedded(name) {
    const element = document.getElementById(name);
    if (!element) {
      throw new Error('it is missing: the file is cut short');
    }
    let packed;
    try {
      packed = Uint8Array.from(atob(element.textContent.trim()), (c) => c.charCodeAt(0));
    } catch {
      throw new Error('it cannot be decoded');
    }
    return new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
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
          resolve(new Blob([request.response]).stream());
        } else {
          reject(new Error(`status ${request.status}`));
        }
      };
      request.onerror = () => reject(new Error('opened from disk, this browser does not let ' +
        'the page read the files beside it'));
      request.send();
    });
  }

  // The served files are asked for once the start screen has painted, that is once the browser
  // has shown its first picture (a hidden page paints nothing, and a browser that does not say
  // when it has painted gets a moment): on a slow link they would otherwise hold back its first
  // paint.
  const painted = new Promise((resolve) => {
    try {
      new PerformanceObserver((entries, observer) => {
        if (entries.getEntriesByName('first-contentful-paint').length > 0) {
          observer.disconnect();
          resolve();
        }
      }).observe({ type: 'paint', buffered: true });
    } catch {
      requestAnimationFrame(() => setTimeout(resolve));
    }
    setTimeout(resolve, document.hidden ? 100 : 1000);
  });

  // The file's bytes as a checked stream, and whether the server calls it WebAssembly.
  async function open(name) {
    if (manifest.single) {
      // The files come after this script in the page.
      if (document.readyState === 'loading') {
        await new Promise((parsed) => {
          document.addEventListener('DOMContentLoaded', parsed, { once: true });
        });
      }
      return { ...checked(name, embedded(name), 'it is cut short or damaged'), wasmType: false };
    }
    await painted;
    if (fromDisk) {
      return { ...checked(name, await fromFile(name), 'it could not be read whole'),
        wasmType: false };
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
    const wasmType = response.headers.get('Content-Type') === 'application/wasm';
    return {
      ...checked(name, response.body, 'the download broke off; check the connection'), wasmType,
    };
  }

  // Read by `use`; a check that failed speaks before whatever `use` made of the bytes.
  async function read(name, use) {
    const { stream, whole, wasmType } = await open(name);
    const [used, wholeness] = await Promise.allSettled([use(stream, wasmType), whole]);
    if (wholeness.status === 'rejected') {
      throw wholeness.reason;
    }
    if (used.status === 'rejected') {
      throw used.reason;
    }
    return used.value;
  }

  // Streaming compilation needs the wasm type; a server that does not send it gets the slower way.
  const wasm = read('intro.wasm', (stream, wasmType) => (wasmType
    ? WebAssembly.compileStreaming(new Response(stream,
      { headers: { 'Content-Type': 'application/wasm' } }))
    : new Response(stream).arrayBuffer().then((bytes) => WebAssembly.compile(bytes))));
  wasm.catch((error) => stop('intro.wasm', error.message));
  const data = read('intro.data', (stream) => new Response(stream).arrayBuffer());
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

  // Runs `work` a task later, so that one task does not hold the page up for long: the evaluation
  // of intro.js, the module's instantiation, the resources put in place and the runtime's start
  // with main each get one of their own.
  const inTaskOfItsOwn = (work) => new Promise((next) => {
    setTimeout(next);
  }).then(work);

  // Called by intro.js with the imports its module needs; answers later through `receive`.
  Module.instantiateWasm = (imports, receive) => {
    wasm.then((module) => inTaskOfItsOwn(() => WebAssembly.instantiate(module, imports))
      .then((instance) => inTaskOfItsOwn(() => receive(instance, module))))
      .catch((error) => {
        if (!stopped) {
          Module.onAbort(String(error));
        }
      });
    return {};
  };

  // main waits until the resources are in place.
  Module.preRun = [].concat(Module.preRun ?? [], () => {
    Module.addRunDependency('intro.data');
    data.then((buffer) => inTaskOfItsOwn(() => unpack(buffer))
      .then(() => inTaskOfItsOwn(() => Module.removeRunDependency('intro.data'))), () => {});
  });

  // intro.js: its last statement, added by web/make-site.mjs, marks it as run to the end. Served,
  // the browser checks its bytes against the page's hash first and refuses it otherwise; from
  // disk, where the browser cannot check, a cut shows as a syntax error or a missing mark.
  const damagedScript = 'it arrived damaged or cut short';
  const scriptUrl = manifest.single ? location.href.split('#')[0]
    : new URL('intro.js', location.href).href;
  window.addEventListener('error', (event) => {
    if (waiting.has('intro.js') && event.filename === scriptUrl) {
      stop('intro.js', `${damagedScript} (${event.message})`);
    }
  });
  function ran() {
    if (Module.introScriptRan) {
      arrived('intro.js');
    } else {
      stop('intro.js', damagedScript);
    }
  }
  if (manifest.single) {
    window.addEventListener('load', ran);
  } else {
    const script = document.createElement('script');
    script.src = 'intro.js';
    if (!fromDisk) {
      script.integrity = manifest.files['intro.js'].integrity;
    }
    script.onload = ran;
    script.onerror = () => stop('intro.js', `the server refused it, or ${damagedScript}`);
    painted.then(() => document.body.append(script));
  }

  // Nothing waits silently: a file whose bytes stop coming is named, until they come again.
  const SlowAfter = 6000;
  const watchdog = setInterval(() => {
    if (stopped || waiting.size === 0) {
      clearInterval(watchdog);
      slow(null);
    } else if (performance.now() - movedAt > SlowAfter) {
      slow(manifest.single ? [pageName] : [...waiting]);
    } else {
      slow(null);
    }
  }, 1000);
}
