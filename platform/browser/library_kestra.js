// The functions the C++ side calls in the page (docs/browser.md): waits and dialogs that hand
// the page its turn (ASYNCIFY), the page's programs and tabs, the player's files, the pictures
// shown, and the WebGL extensions emscripten's GL does not know.
mergeInto(LibraryManager.library, {
  // Resumes the program after about `ms` milliseconds. Under a millisecond, a message to the
  // page's own channel: a timer would wait at least 4 ms once timers nest.
  // SDL built from Debian's source (not emscripten's port) calls these two without naming them.
  kestra_wait__deps: ['$Asyncify', '$autoResumeAudioContext', '$dynCall'],
  kestra_wait__sig: 'vd',
  kestra_wait: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      if (ms >= 1) {
        setTimeout(wakeUp, Math.floor(ms));
        return;
      }
      if (!Module.kestraChannel) {
        Module.kestraChannel = new MessageChannel();
        Module.kestraChannel.port1.onmessage = function() { var w = Module.kestraWake; Module.kestraWake = null; if (w) w(); };
      }
      Module.kestraWake = wakeUp;
      Module.kestraChannel.port2.postMessage(0);
    });
  },

  kestra_message_box__deps: ['$Asyncify'],
  kestra_message_box__sig: 'vii',
  kestra_message_box: function(caption, text) {
    return Asyncify.handleSleep(function(wakeUp) {
      var page = Module.kestraPage;
      var answer = page && page.showDialog ? page.showDialog(UTF8ToString(caption), UTF8ToString(text)) : null;
      if (!answer || !answer.then) { setTimeout(wakeUp, 0); return; }
      answer.then(function() { wakeUp(); }, function() { wakeUp(); });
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
