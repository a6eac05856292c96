// The page's side of kvdemo: the volume into the emulated C: drive, the
// address's options as the program's command line, the frames on the
// canvas in the 4:3 shape of the CRT, the keys to the emulated keyboard.
//
// Each frame arrives at its own size (320 x 200, or 720 x 400 for text) on
// #frame. It is enlarged by nearest neighbour to the largest whole factor of
// each axis that fits (#sharp), then smoothed to the 4:3 rectangle (#crt),
// as the native window scales.
'use strict';

(function () {
  const PAGE_OPTIONS = ['start-at', 'machine', 'duration', 'keys', 'turbo', 'timeline', 'pause-at'];
  const KEY_NAMES = { Escape: 'esc', ' ': 'space', Enter: 'enter', ArrowUp: 'up', ArrowDown: 'down',
                      ArrowLeft: 'left', ArrowRight: 'right' };

  const crt = document.getElementById('crt');
  const frame = document.getElementById('frame');
  const sharp = document.getElementById('sharp');
  const status = document.getElementById('status');
  const text = document.getElementById('text');
  const frameContext = frame.getContext('2d');
  const sharpContext = sharp.getContext('2d');
  const crtContext = crt.getContext('2d', { alpha: false });

  // What the page's tests and figures read: kvdemo.pausedAt (ns) while
  // paused, kvdemo.resume(), the frames drawn and the emulated time of the
  // last, the emulated times keys were passed at, the program's text, its
  // exit status, and when it started and ended (performance.now()).
  const kvdemo = window.kvdemo = {
    pausedAt: null, framesDrawn: 0, frameNs: 0, keyTimes: [], text: '', exitStatus: null,
    startedMs: null, endedMs: null,
    resume() { kvdemo.pausedAt = null; },
  };
  const keys = [];

  function commandLine() {
    const args = [];
    for (const [name, value] of new URLSearchParams(location.search)) {
      if (!PAGE_OPTIONS.includes(name)) {
        console.warn('kvdemo: ' + name + ': not an option of the page (' + PAGE_OPTIONS.join(', ') + ')');
        continue;
      }
      args.push('--' + name);
      if (value !== '') args.push(value);
    }
    return args;
  }

  // The largest 4:3 rectangle centred in the window, in device pixels.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.floor(window.innerWidth * ratio), height = Math.floor(window.innerHeight * ratio);
    const w = Math.min(width, Math.floor(height * 4 / 3)), h = Math.min(height, Math.floor(width * 3 / 4));
    crt.width = w;
    crt.height = h;
    crt.style.width = w / ratio + 'px';
    crt.style.height = h / ratio + 'px';
    crt.style.left = (width - w) / 2 / ratio + 'px';
    crt.style.top = (height - h) / 2 / ratio + 'px';
    sharp.width = frame.width * Math.max(1, Math.floor(w / frame.width));
    sharp.height = frame.height * Math.max(1, Math.floor(h / frame.height));
    present();
  }

  function present() {
    sharpContext.imageSmoothingEnabled = false;
    sharpContext.drawImage(frame, 0, 0, sharp.width, sharp.height);
    crtContext.imageSmoothingEnabled = true;
    crtContext.imageSmoothingQuality = 'low';
    crtContext.drawImage(sharp, 0, 0, crt.width, crt.height);
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }

  window.addEventListener('keydown', (event) => {
    if (event.key === 'F11' || (event.key === 'Enter' && event.altKey)) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const name = KEY_NAMES[event.key] || (event.key.length === 1 ? event.key : null);
    if (!name) return;
    event.preventDefault();
    keys.push(name);
  });
  window.addEventListener('resize', layout);
  document.getElementById('fullscreen').addEventListener('click', (event) => {
    event.currentTarget.blur();
    toggleFullscreen();
  });
  layout();

  const args = commandLine();
  window.Module = {
    arguments: args,
    preRun: [() => {
      Module.addRunDependency('kvdemo.vol');
      fetch('kvdemo.vol')
        .then((response) => {
          if (!response.ok) throw new Error('kvdemo.vol: ' + response.status + ' ' + response.statusText);
          return response.arrayBuffer();
        })
        .then((volume) => {
          Module.FS.mkdir('/c');
          Module.FS.writeFile('/c/kvdemo.vol', new Uint8Array(volume));
          status.textContent = 'playing';
          kvdemo.startedMs = performance.now();
          Module.removeRunDependency('kvdemo.vol');
        })
        .catch((error) => {
          status.textContent = 'cannot load the presentation';
          console.error('kvdemo: ' + error.message);
        });
    }],
    print(line) {
      kvdemo.text += line + '\n';
    },
    printErr(line) {
      console.error(line);
    },
    onExit(code) {
      kvdemo.endedMs = performance.now();
      kvdemo.exitStatus = code;
      status.textContent = code === 0 ? 'ended' : 'ended with status ' + code;
      // The closing text stays on the canvas; the timeline, when asked for, below it.
      if (args.includes('--timeline')) text.textContent = kvdemo.text;
    },
    page: {
      draw(rgba, width, height, timeNs) {
        if (frame.width !== width || frame.height !== height) {
          frame.width = width;
          frame.height = height;
          layout();
        }
        frameContext.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length),
                                                width, height), 0, 0);
        present();
        ++kvdemo.framesDrawn;
        kvdemo.frameNs = timeNs;
      },
      nextKey() { return keys.length ? keys.shift() : null; },
      keyPassed(atNs) { kvdemo.keyTimes.push(atNs); },
      pause(atNs) { kvdemo.pausedAt = atNs; },
      paused() { return kvdemo.pausedAt !== null; },
    },
  };
})();
