// The page that hosts the launcher and the game (docs/browser.md): it loads one emscripten
// module at a time, keeps the player's folders in IndexedDB, answers the programs' calls
// (kestraPage) and tells the tests what happens through window.kestraState.
'use strict';
(() => {
  const STATE_DIR = '/home/web_user/.local/state';
  const CACHE_DIR = '/home/web_user/.cache';
  const REPLAYS = STATE_DIR + '/kestra';
  const LAST = REPLAYS + '/last.replay';
  const REPLAY_COPY = '/tmp/replay.replay';
  const GAME_NAME = /^game-.*\.replay$/;

  const PROGRAMS = {
    launcher: { script: 'kestra-launcher.js', factory: 'createLauncher', view: 'launcher-view', phase: 'launcher' },
    // The game works in its data folder, /data in its data package, as it does on Linux.
    kestra: { script: 'kestra.js', factory: 'createKestra', view: 'game-view', phase: 'game', workIn: '/data' },
  };

  const state = window.kestraState = {
    phase: 'loading',
    program: null,
    exitCode: null,
    navigationStart: performance.timeOrigin,
    firstPictureMs: null,
    frames: [],
    dialogs: [],
    output: [],
    stored: 0,
  };

  const $ = (id) => document.getElementById(id);
  let current = null;  // the program of the page: {name, module, populated, ended, ...}
  let lastPopulated = null;  // the newest program whose folders were read from IndexedDB

  // ---- status line and progress bar

  function say(text) {
    $('status').textContent = text;
    $('progress').hidden = true;
  }

  // Emscripten's words while it downloads: "Downloading data... (1234/5678)".
  function setStatus(text) {
    $('status').textContent = text;
    const bar = $('progress');
    bar.hidden = !text;
    const m = /\((\d+)\/(\d+)\)\s*$/.exec(text);
    if (m && +m[2] > 0) {
      bar.max = +m[2];
      bar.value = +m[1];
    } else {
      bar.removeAttribute('value');  // no numbers: the bar only says something is going on
    }
  }

  function output(run, line, isError) {
    line = String(line);
    state.output.push(line);
    if (state.output.length > 500) state.output.shift();
    if (isError) {
      run.lastError = line;
      console.error(line);
    } else {
      console.log(line);
    }
  }

  // ---- IndexedDB: one FS.syncfs at a time, page-wide

  let chain = Promise.resolve();
  function serially(job) {
    const done = chain.then(job);
    chain = done.catch(() => {});
    return done;
  }

  function syncfs(FS, populate) {
    return new Promise((resolve) => {
      FS.syncfs(populate, (err) => {
        if (err) console.warn('IndexedDB ' + (populate ? 'read' : 'write') + ' failed:', err);
        resolve(!err);
      });
    });
  }

  // Writes the program's folders to IndexedDB. A write asked for while one waits to start is
  // the same write.
  function store(run) {
    // Folders never read from IndexedDB must not be written to it: the write would delete what
    // is there.
    if (!run.populated) return chain;
    if (run.storing) return run.storing;
    run.storing = serially(() => {
      run.storing = null;
      return syncfs(run.module.FS, false);
    }).then((ok) => { if (ok) state.stored += 1; });
    return run.storing;
  }

  // Emscripten 3.1.6's IDBFS keeps files and folders only: it stores the link last.replay as
  // an empty file stamped with its target's time. Made a link again here, to the game file of
  // that time (else the newest), so that the program finds what it left.
  function relinkLast(FS) {
    let st;
    try { st = FS.lstat(LAST); } catch (e) { return; }
    if (!FS.isFile(st.mode) || st.size !== 0) return;
    const games = FS.readdir(REPLAYS).filter((n) => GAME_NAME.test(n)).map((name) => {
      const s = FS.lstat(REPLAYS + '/' + name);
      return { name, file: FS.isFile(s.mode), time: s.mtime.getTime() };
    }).filter((g) => g.file);
    const target = pickLast(games, st.mtime.getTime());
    if (!target) return;
    FS.unlink(LAST);
    FS.symlink(target.name, LAST);
  }

  // games: [{name, time}]; the one stamped `time`, else the newest.
  function pickLast(games, time) {
    let best = null;
    for (const g of games) {
      if (g.time === time) return g;
      if (!best || g.time > best.time || (g.time === best.time && g.name > best.name)) best = g;
    }
    return best;
  }

  // The last replay straight from IndexedDB, where the programs' IDBFS keeps it: a database
  // named by the mount's path, object store FILE_DATA, keys the full paths, values
  // {timestamp, mode, contents}.
  function readLastFromIndexedDB() {
    return new Promise((resolve) => {
      let req;
      try { req = indexedDB.open(STATE_DIR); } catch (e) { resolve(null); return; }
      // No such database: nothing was ever stored, and none is made here.
      req.onupgradeneeded = () => req.transaction.abort();
      req.onerror = () => resolve(null);
      req.onsuccess = () => {
        const db = req.result;
        if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); resolve(null); return; }
        const entries = {};
        const tx = db.transaction('FILE_DATA', 'readonly');
        const cursor = tx.objectStore('FILE_DATA').openCursor(IDBKeyRange.bound(REPLAYS + '/', REPLAYS + '/\uffff'));
        cursor.onsuccess = () => {
          const c = cursor.result;
          if (!c) return;
          entries[c.key] = c.value;
          c.continue();
        };
        tx.oncomplete = () => {
          db.close();
          const bytes = (entry) => entry && entry.contents && entry.contents.length ? new Uint8Array(entry.contents) : null;
          const last = entries[LAST];
          if (bytes(last)) { resolve(bytes(last)); return; }
          const games = Object.keys(entries)
            .filter((path) => path.lastIndexOf('/') === REPLAYS.length && GAME_NAME.test(path.slice(REPLAYS.length + 1)) && bytes(entries[path]))
            .map((path) => ({ name: path, time: new Date(entries[path].timestamp).getTime() }));
          const target = pickLast(games, last ? new Date(last.timestamp).getTime() : NaN);
          resolve(target ? bytes(entries[target.name]) : null);
        };
        tx.onerror = () => { db.close(); resolve(null); };
      };
    });
  }

  // ---- the message box

  let dialogs = Promise.resolve();
  function showDialog(caption, text) {
    caption = String(caption);
    text = String(text);
    state.dialogs.push({ caption, text });
    const answered = dialogs.then(() => new Promise((resolve) => {
      // The player needs the mouse to answer.
      if (document.exitPointerLock) document.exitPointerLock();
      const box = $('message-box');
      $('message-box-caption').textContent = caption;
      $('message-box-text').textContent = text;
      box.addEventListener('close', () => {
        resolve();
        if (current && !current.done) current.canvas.focus();
      }, { once: true });
      box.showModal();
      $('message-box-ok').focus();
    }));
    dialogs = answered;
    return answered;
  }

  // SDL takes every key at the window and cancels its default action, so the button would not
  // see Enter and the dialog not Escape: both answer here. Neither goes on to the program,
  // which would take that Escape as its own (and end the game) once the dialog is answered.
  function answerOnKeys() {
    const box = $('message-box');
    box.addEventListener('keydown', (e) => {
      if (box.open && (e.key === 'Enter' || e.key === 'Escape')) {
        e.preventDefault();
        e.stopPropagation();
        box.close();
      }
    });
  }

  // ---- the programs

  // ShellExecute's parameters, one string: split at blanks, "double quotes" keep blanks.
  function splitParameters(text) {
    if (Array.isArray(text)) return text.map(String);
    const args = [];
    const re = /"((?:[^"\\]|\\.)*)"|(\S+)/g;
    let m;
    while ((m = re.exec(String(text || '')))) args.push(m[1] !== undefined ? m[1].replace(/\\(.)/g, '$1') : m[2]);
    return args;
  }

  // The canvas a program starts in, new each time (a second module would otherwise get the
  // first one's WebGL context, with whatever state it left). SDL finds it by the id "canvas":
  // only the running program's canvas is in the page.
  function newCanvas(view) {
    const canvas = document.createElement('canvas');
    canvas.id = 'canvas';
    canvas.tabIndex = 0;  // so that it can take the focus
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    // The CSS keeps the canvas in the shape of the pixels SDL gives it (page.css).
    new MutationObserver(() => {
      if (canvas.width > 1 && canvas.height > 1) {
        canvas.style.setProperty('--w', canvas.width);
        canvas.style.setProperty('--h', canvas.height);
      }
    }).observe(canvas, { attributes: true, attributeFilter: ['width', 'height'] });
    $(view).append(canvas);
    $(view).hidden = false;  // shown before SDL looks at the canvas's size
    return canvas;
  }

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = () => reject(new Error('cannot load ' + src));
      document.head.append(s);
    });
  }

  // files: {path: bytes} written into the module's FS before main runs.
  function start(name, args, files) {
    const program = PROGRAMS[name];
    const run = {
      name, args, module: null, canvas: null, populated: false, ended: false, done: false, lastError: '',
      replay: args.includes('--replay'), next: null, timer: 0, storing: null,
    };
    current = run;
    state.phase = 'loading';
    state.program = name;
    const canvas = run.canvas = newCanvas(program.view);
    canvas.focus();
    let total = 0;
    const options = {
      canvas,
      arguments: args,
      preRun: [(Module) => prepareFiles(run, Module, files, program.workIn)],
      print: (line) => output(run, line, false),
      printErr: (line) => output(run, line, true),
      setStatus,
      monitorRunDependencies: (left) => {
        total = Math.max(total, left);
        if (left) setStatus('Preparing... (' + (total - left) + '/' + total + ')');
      },
      onRuntimeInitialized: () => {
        state.phase = program.phase;
        canvas.focus();
      },
      onExit: (code) => ended(run, code, null),
      onAbort: (what) => ended(run, -1, String(what)),
      // Emscripten's way out: an ExitStatus for every exit (also main's first wait, which
      // returns from main with the program kept alive: onExit says the real end), else an
      // exception that ended main or one of its callbacks, which emscripten takes as the end.
      quit: (status, toThrow) => {
        if (!toThrow || toThrow.name !== 'ExitStatus') ended(run, -1, String(toThrow && toThrow.message || toThrow));
        throw toThrow;
      },
      kestraPage: {
        showDialog,
        startProgram: (programName, parameters) => {
          // Started when this one has ended, so that the two never run at once.
          const base = String(programName).replace(/^.*[\\/]/, '').replace(/\.exe$/i, '');
          if (base !== 'kestra' || run.ended || run.next) return false;
          run.next = { args: splitParameters(parameters) };
          return true;
        },
        openAddress: (url) => {
          let address;
          try { address = new URL(String(url), location.href); } catch (e) { return false; }
          if (!/^(https?|mailto):$/.test(address.protocol)) return false;
          window.open(address.href, '_blank', 'noopener');
          return true;
        },
        filesChanged: () => {
          clearTimeout(run.timer);
          run.timer = setTimeout(() => store(run), 200);
        },
        framePresented: (workMs) => {
          const at = performance.now();
          state.frames.push({ at, workMs });
          if (state.frames.length > 20000) state.frames.shift();
          if (name === 'kestra' && state.firstPictureMs === null) state.firstPictureMs = at;
        },
      },
    };
    setStatus('Downloading...');
    loadScript(program.script)
      .then(() => window[program.factory](options))
      .catch((e) => ended(run, -1, String(e && e.message || e)));
  }

  // Before main: the player's folders on IDBFS, filled from IndexedDB; the files handed over;
  // the working folder.
  function prepareFiles(run, Module, files, workIn) {
    run.module = Module;
    // The page is the player's screen: the game keeps to its 800x600 window, which the page
    // scales (SDL's full screen in a page would take the whole window and its layout).
    Module.ENV.KESTRA_WINDOWED = '1';
    const FS = Module.FS;
    const IDBFS = Module.IDBFS || FS.filesystems.IDBFS;
    for (const dir of [STATE_DIR, CACHE_DIR]) {
      FS.mkdirTree(dir);
      FS.mount(IDBFS, {}, dir);
    }
    for (const path of Object.keys(files || {})) FS.writeFile(path, files[path]);
    if (workIn) {
      FS.mkdirTree(workIn);  // the data package fills it, before or after this
      FS.chdir(workIn);
    }
    Module.addRunDependency('kestra-idbfs');
    serially(() => syncfs(FS, true)).then((ok) => {
      if (ok) {
        try { relinkLast(FS); } catch (e) { console.warn('cannot relink ' + LAST + ':', e); }
        run.populated = true;
        lastPopulated = run;
      }
      Module.removeRunDependency('kestra-idbfs');
    });
  }

  function ended(run, code, abortWords) {
    if (run.ended) return;
    run.ended = true;
    clearTimeout(run.timer);
    // onExit comes from inside the module's own call stack: leave it first. The files are
    // written before the next program reads them, and before the page says the end.
    setTimeout(() => store(run).then(() => afterEnd(run, code, abortWords)), 0);
  }

  function afterEnd(run, code, abortWords) {
    run.done = true;
    run.canvas.remove();
    $(PROGRAMS[run.name].view).hidden = true;
    if (run.next && abortWords === null) {
      start('kestra', run.next.args);
      return;
    }
    let words;
    if (abortWords !== null) {
      // C's abort() gives no words; emscripten prints "Aborted(...)" right after.
      words = (run.name === 'kestra' ? 'The game' : 'The launcher') + ' stopped: ' + (abortWords || run.lastError || 'it was aborted.');
    } else if (run.name === 'launcher') {
      words = code === 0 ? 'The launcher has closed.'
        : 'The launcher stopped (exit code ' + code + ')' + (run.lastError ? ': ' + run.lastError : '.');
    } else if (code === 0) {
      words = run.replay ? 'The replay played to its end; its checks passed.' : 'The game has ended.';
    } else {
      words = 'The game stopped (exit code ' + code + ')' + (run.lastError ? ': ' + run.lastError : '.');
    }
    showEnd(words, code);
  }

  function showEnd(words, code) {
    say('');
    $('ended').textContent = words;
    $('end-panel').hidden = false;
    state.exitCode = code;
    state.phase = 'ended';
  }

  // ---- replays

  function playReplay(bytes) {
    start('kestra', ['--replay', REPLAY_COPY], { [REPLAY_COPY]: bytes });
  }

  function playReplayAt(address) {
    let url;
    try { url = new URL(address, location.href); } catch (e) { url = null; }
    if (!url) { showEnd('Cannot play the replay: "' + address + '" is not an address.', null); return; }
    if (url.origin !== location.origin) {
      showEnd('The replay must come from this site (' + location.origin + '), not from ' + url.origin + '.', null);
      return;
    }
    state.program = 'kestra';
    setStatus('Downloading the replay...');
    fetch(url, { cache: 'no-cache' })
      .then((r) => {
        if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
        return r.arrayBuffer();
      })
      .then((buffer) => playReplay(new Uint8Array(buffer)),
        (e) => showEnd('Cannot fetch the replay ' + url.pathname + ': ' + e.message, null));
  }

  // A file picked while a program runs waits in the page's own database over a reload: a
  // running module cannot be stopped from outside.
  function pickedStore(mode, job) {
    return new Promise((resolve) => {
      const req = indexedDB.open('kestra-page', 1);
      req.onupgradeneeded = () => req.result.createObjectStore('picked');
      req.onerror = () => resolve(null);
      req.onsuccess = () => {
        const db = req.result;
        const tx = db.transaction('picked', mode);
        const result = job(tx.objectStore('picked'));
        tx.oncomplete = () => { db.close(); resolve(result.result); };
        tx.onerror = tx.onabort = () => { db.close(); resolve(null); };
      };
    });
  }

  function takePickedReplay() {
    return pickedStore('readwrite', (s) => { const got = s.get('replay'); s.delete('replay'); return got; });
  }

  function pickReplay(file) {
    file.arrayBuffer().then((buffer) => {
      const bytes = new Uint8Array(buffer);
      if (!current || current.done) {
        $('end-panel').hidden = true;
        playReplay(bytes);
        return;
      }
      store(current)
        .then(() => pickedStore('readwrite', (s) => s.put(bytes, 'replay')))
        .then(() => reloadAt('replay-picked'));
    }, (e) => say('Cannot read ' + file.name + ': ' + e.message));
  }

  function downloadLast() {
    let read;
    if (lastPopulated) {
      let bytes = null;
      try { bytes = lastPopulated.module.FS.readFile(LAST); } catch (e) { bytes = null; }
      // A reload during a write to IndexedDB can leave the game file stored without its link:
      // then the newest game file stored is the last replay.
      read = bytes && bytes.length ? Promise.resolve(bytes) : readLastFromIndexedDB();
    } else {
      read = readLastFromIndexedDB();
    }
    read.then((bytes) => {
      if (!bytes || !bytes.length) {
        say('No replay has been recorded in this browser yet.');
        return;
      }
      const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      const a = document.createElement('a');
      a.href = url;
      a.download = 'last.replay';
      document.body.append(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      say('The last replay (' + bytes.length + ' bytes) is downloading as last.replay.');
    });
  }

  // ---- the page

  // A new address in the same page (#play, #replay=...) starts afresh: one module per start.
  function reloadAt(hash) {
    history.replaceState(null, '', location.pathname + location.search + (hash ? '#' + hash : ''));
    location.reload();
  }

  function hasWebGL2() {
    // index.html?nowebgl: as a browser without WebGL 2, for the tests.
    if (new URLSearchParams(location.search).has('nowebgl')) return false;
    try {
      const gl = document.createElement('canvas').getContext('webgl2');
      if (!gl) return false;
      const lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();  // the programs' contexts count against the browser's limit
      return true;
    } catch (e) {
      return false;
    }
  }

  function init() {
    answerOnKeys();
    $('download-replay').addEventListener('click', downloadLast);
    $('pick-replay').addEventListener('change', (e) => {
      const file = e.target.files[0];
      e.target.value = '';
      if (file) pickReplay(file);
    });
    $('play-again').addEventListener('click', (e) => {
      e.preventDefault();
      store(current || {}).then(() => reloadAt('play'));
    });
    // A trap in the program's code (a bad memory access, say) thrown out of a resumed wait
    // never reaches quit or onAbort, and leaves the program stopped for good: said as an abort.
    // Other exceptions out of the program's event handlers leave it running.
    window.addEventListener('error', (e) => {
      if (current && !current.ended && e.error instanceof WebAssembly.RuntimeError) {
        ended(current, -1, String(e.error.message));
      }
    });
    // SDL asks for pointer lock again when the program wants the mouse; outside a click the
    // browser refuses, and the program asks again at the next click. Not an error.
    window.addEventListener('unhandledrejection', (e) => {
      const r = e.reason;
      if (r && r.name === 'NotAllowedError' && /pointer ?lock/i.test(String(r.message))) e.preventDefault();
    });
    window.addEventListener('hashchange', () => (current ? store(current) : chain).then(() => location.reload()));
    window.addEventListener('pagehide', () => { if (current) store(current); });
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden' && current) store(current);
    });

    if (!hasWebGL2()) {
      state.phase = 'no-webgl';
      $('no-webgl').hidden = false;
      $('pick-replay').disabled = true;
      $('pick-replay-label').hidden = true;
      return;
    }

    const hash = location.hash.slice(1);
    if (hash === 'play') {
      start('kestra', []);
    } else if (hash.startsWith('replay=')) {
      let address = hash.slice('replay='.length);
      try { address = decodeURIComponent(address); } catch (e) { /* kept as written */ }
      playReplayAt(address);
    } else if (hash === 'replay-picked') {
      history.replaceState(null, '', location.pathname + location.search);
      takePickedReplay().then((bytes) => (bytes ? playReplay(bytes) : start('launcher', [])));
    } else {
      start('launcher', []);
    }
  }

  init();
})();
