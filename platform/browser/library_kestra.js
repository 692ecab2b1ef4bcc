// The functions the C++ side calls in the page (docs/browser.md): waits and dialogs that hand
// the page its turn (ASYNCIFY), the page's programs and tabs, the player's files, the pictures
// shown, and the WebGL extensions emscripten's GL does not know.
//
// A program resumed after a wait runs on inside the page's callback: it is resumed through
// callUserCallback, which ends the runtime (and tells the page, onExit) when the program calls
// exit() there; resumed directly, the exit would be an uncaught exception and no end.
mergeInto(LibraryManager.library, {
  // Resumes the program after about `ms` milliseconds. Under a millisecond, a message to the
  // page's own channel: a timer would wait at least 4 ms once timers nest.
  // SDL built from Debian's source (not emscripten's port) calls these two without naming them.
  kestra_wait__deps: ['$Asyncify', '$callUserCallback', '$autoResumeAudioContext', '$dynCall'],
  kestra_wait__sig: 'vd',
  kestra_wait: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      var resume = function() { callUserCallback(wakeUp); };
      if (ms >= 1) {
        setTimeout(resume, Math.floor(ms));
        return;
      }
      if (!Module.kestraChannel) {
        Module.kestraChannel = new MessageChannel();
        Module.kestraChannel.port1.onmessage = function() { var w = Module.kestraWake; Module.kestraWake = null; if (w) w(); };
      }
      Module.kestraWake = resume;
      Module.kestraChannel.port2.postMessage(0);
    });
  },

  kestra_message_box__deps: ['$Asyncify', '$callUserCallback'],
  kestra_message_box__sig: 'vii',
  kestra_message_box: function(caption, text) {
    return Asyncify.handleSleep(function(wakeUp) {
      var page = Module.kestraPage;
      var answer = page && page.showDialog ? page.showDialog(UTF8ToString(caption), UTF8ToString(text)) : null;
      var resume = function() { callUserCallback(wakeUp); };
      if (!answer || !answer.then) { setTimeout(resume, 0); return; }
      answer.then(resume, resume);
    });
  },

  // fsync: emscripten's own, which writes the file's mount to IndexedDB (so that a replay
  // flushed is one kept), resumed as the waits above are.
  fd_sync__deps: ['$Asyncify', '$callUserCallback', '$SYSCALLS'],
  fd_sync__sig: 'ii',
  fd_sync: function(fd) {
    var stream = SYSCALLS.getStreamFromFD(fd);
    return Asyncify.handleSleep(function(wakeUp) {
      var mount = stream.node.mount;
      if (!mount.type.syncfs) {
        wakeUp(0);
        return;
      }
      mount.type.syncfs(mount, false, function(err) {
        callUserCallback(function() { wakeUp(err ? {{{ cDefine('EIO') }}} : 0); });
      });
    });
  },

  kestra_start_program__sig: 'iii',
  kestra_start_program: function(name, parameters) {
    var page = Module.kestraPage;
    return page && page.startProgram && page.startProgram(UTF8ToString(name), UTF8ToString(parameters)) ? 1 : 0;
  },

  kestra_open_address__sig: 'ii',
  kestra_open_address: function(address) {
    var page = Module.kestraPage;
    return page && page.openAddress && page.openAddress(UTF8ToString(address)) ? 1 : 0;
  },

  kestra_file_replaced__sig: 'v',
  kestra_file_replaced: function() {
    var page = Module.kestraPage;
    if (page && page.filesChanged) page.filesChanged();
  },

  kestra_picture_shown__sig: 'vd',
  kestra_picture_shown: function(workMs) {
    var page = Module.kestraPage;
    if (page && page.framePresented) page.framePresented(workMs);
  },

  // "GL_EXT_clip_control": whether the context offers the WebGL extension, which is then on.
  kestra_webgl_has_extension__deps: ['$GL'],
  kestra_webgl_has_extension__sig: 'ii',
  kestra_webgl_has_extension: function(name) {
    var ctx = GL.currentContext && GL.currentContext.GLctx;
    var wanted = UTF8ToString(name).replace(/^GL_/, '');
    if (!ctx || (ctx.getSupportedExtensions() || []).indexOf(wanted) < 0) return 0;
    return ctx.getExtension(wanted) ? 1 : 0;
  },

  kestra_webgl_clip_control__deps: ['$GL'],
  kestra_webgl_clip_control__sig: 'vii',
  kestra_webgl_clip_control: function(origin, depth) {
    var ctx = GL.currentContext && GL.currentContext.GLctx;
    var ext = ctx && ctx.getExtension('EXT_clip_control');
    if (ext) ext.clipControlEXT(origin, depth);
  },
});
