// The page's turn and sleep as kvdemo-fallback.wasm takes them: the program
// unwinds through ASYNCIFY and is resumed as emscripten's own sleep resumes
// it, so that its exit is handled there. kvdemo.wasm never calls these: the
// page instantiates both as suspending imports of its own.
mergeInto(LibraryManager.library, {
  // Woken by the page once the browser has done its other tasks (drawing,
  // input), without the 4 ms or more that a timer waits.
  page_turn__deps: ['$callUserCallback'],
  page_turn: function() {
    Asyncify.handleSleep((wakeUp) => {
      runtimeKeepalivePush();
      Module.page.turn(() => {
        runtimeKeepalivePop();
        callUserCallback(wakeUp);
      });
    });
  },
  page_sleep__deps: ['$safeSetTimeout'],
  page_sleep: function(ms) {
    Asyncify.handleSleep((wakeUp) => safeSetTimeout(wakeUp, ms));
  },
});
