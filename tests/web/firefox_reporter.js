// Put into the page by the Firefox test's server, before the page's own
// script: with no driver for the browser, the page posts to that server
// each frame it pauses on (?pause-at), then goes on, and at the end what
// the run gave (build, exit status, text, console errors).
'use strict';

(function () {
  const errors = [];
  const consoleError = console.error;
  console.error = (...parts) => {
    errors.push(parts.join(' '));
    consoleError.apply(console, parts);
  };
  window.addEventListener('error', (event) => errors.push(String(event.message)));
  window.addEventListener('unhandledrejection', (event) => errors.push(String(event.reason)));

  const post = (path, body) => fetch(path, { method: 'POST', body });
  async function watch() {
    const kvdemo = window.kvdemo;
    if (kvdemo && kvdemo.pausedAt !== null) {
      const frame = document.getElementById('frame');
      const pixels = frame.getContext('2d').getImageData(0, 0, frame.width, frame.height).data;
      await post(`/report/frame?at=${kvdemo.pausedAt}&width=${frame.width}&height=${frame.height}`, pixels);
      kvdemo.resume();
    } else if (kvdemo && kvdemo.exitStatus !== null) {
      await post('/report/end', JSON.stringify({ build: kvdemo.build, exitStatus: kvdemo.exitStatus,
                                                 text: kvdemo.text, errors }));
      return;
    }
    setTimeout(watch, 10);
  }
  watch();
})();
