// The page's side of kvdemo: the volume into the emulated C: drive, the
// address's options as the program's command line, the frames on the
// canvas in the 4:3 shape of the CRT, the keys to the emulated keyboard or
// the player, the control bar (controls.js), and the position in the
// address (?t=83.214, with &paused while paused).
//
// Each frame arrives at its own size (320 x 200, or 720 x 400 for text) on
// #frame. It is enlarged by nearest neighbour to the largest whole factor of
// each axis that fits (#crt's pixels), then smoothed to the 4:3 rectangle
// (#crt's size on the page, scaled by the browser's compositor), as the
// native window scales. ?scale=integer shows #crt's pixels as they are,
// centred in that rectangle; ?scale=smooth smooths the frame straight to
// it; ?crt multiplies scan lines and a soft mask over #crt, as the window's
// --crt does.
'use strict';

(function () {
  const PAGE_OPTIONS = ['start-at', 'speed', 'paused', 'machine', 'duration', 'keys', 'turbo', 'timeline', 'whole-frames',
                        'pause-at'];
  // The player's keys, by the DOM's names (Shift+ before the shifted
  // arrows); the program's own keys never among them.
  const PLAYER_KEYS = ['Pause', 'F5', '.', 'Shift+ArrowLeft', 'Shift+ArrowRight', 'PageUp', 'PageDown', 'Home', '[', ']',
                       'Backspace', 'F12', 'Tab', 'F1'];
  const KEY_NAMES = { Escape: 'esc', ' ': 'space', Enter: 'enter', ArrowUp: 'up', ArrowDown: 'down',
                      ArrowLeft: 'left', ArrowRight: 'right' };

  const crt = document.getElementById('crt');
  const frame = document.getElementById('frame');
  const status = document.getElementById('status');
  const text = document.getElementById('text');
  const frameContext = frame.getContext('2d');
  const crtContext = crt.getContext('2d', { alpha: false });

  // What the page's tests and figures read: kvdemo.pausedAt (ns) while
  // held at a ?pause-at time, kvdemo.resume(), the frames drawn and the
  // emulated time of the last, the emulated times keys were passed at, the
  // player's last status, the program's text and its error lines, its exit
  // status, when it started and ended (performance.now()), and which build
  // runs it.
  const kvdemo = window.kvdemo = {
    pausedAt: null, framesDrawn: 0, frameNs: 0, keyTimes: [], status: null, text: '', errorText: '',
    exitStatus: null, startedMs: null, endedMs: null, build: null,
    resume() { kvdemo.pausedAt = null; },
  };
  const keys = [], actions = [];
  // The run's turns: a message to ourselves comes back once the browser's
  // other tasks (drawing, input) are done, without a timer's delay.
  const turns = new MessageChannel();
  let wakeRun = null;
  turns.port1.onmessage = () => wakeRun();

  const address = new URLSearchParams(location.search);
  // The page's own: which build runs, and the picture's scaling and look.
  const PAGE_OWN = ['fallback', 'scale', 'crt'];
  const POSITION = 't';
  const SCALES = ['sharp', 'integer', 'smooth'];
  let scale = address.get('scale') || 'sharp';
  if (!SCALES.includes(scale)) {
    console.warn('kvdemo: scale=' + scale + ': expected ' + SCALES.join(', ') + '; sharp it is');
    scale = 'sharp';
  }
  const crtLook = address.has('crt');

  // ?t=SECONDS (a time even when whole) is --start-at's time.
  function commandLine() {
    const args = [];
    for (const [name, value] of address) {
      if (PAGE_OWN.includes(name)) continue;
      if (name === 't') {
        args.push('--start-at', /[.:]/.test(value) ? value : value + '.0');
        continue;
      }
      if (!PAGE_OPTIONS.includes(name)) {
        console.warn('kvdemo: ' + name + ': not an option of the page (' + PAGE_OPTIONS.join(', ') + ')');
        continue;
      }
      args.push('--' + name);
      if (value !== '') args.push(value);
    }
    return args;
  }

  // The largest 4:3 rectangle centred in the window, in device pixels; the
  // canvas holds the frame at the whole factors that fit in it.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.floor(window.innerWidth * ratio), height = Math.floor(window.innerHeight * ratio);
    let w = Math.min(width, Math.floor(height * 4 / 3)), h = Math.min(height, Math.floor(width * 3 / 4));
    const whole = scale !== 'smooth' || crtLook;  // scan lines need rows of their own
    crt.width = frame.width * (whole ? Math.max(1, Math.floor(w / frame.width)) : 1);
    crt.height = frame.height * (whole ? Math.max(1, Math.floor(h / frame.height)) : 1);
    if (scale === 'integer') {
      w = Math.min(w, crt.width);
      h = Math.min(h, crt.height);
    }
    crt.style.width = w / ratio + 'px';
    crt.style.height = h / ratio + 'px';
    crt.style.left = (width - w) / 2 / ratio + 'px';
    crt.style.top = (height - h) / 2 / ratio + 'px';
    look = crtLook ? lookCanvas(crt.width, crt.height, frame.height) : null;
    present();
  }

  // The window's CRT look at the canvas's size: the last third of each frame
  // line dimmed to 45 % where a line has two rows or more, and each column
  // keeping one channel bright (blue, green, red in turn), the others at 80 %.
  let look = null;
  function lookCanvas(w, h, lines) {
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const context = canvas.getContext('2d');
    const image = context.createImageData(w, h);
    const rows = h / lines;
    for (let y = 0; y < h; ++y) {
      const within = y % rows;
      const dark = rows < 2 ? 0 : Math.max(0, Math.min(within + 1, rows) - Math.max(within, rows * 2 / 3));
      const gain = 256 - 141 * dark;
      for (let x = 0; x < w; ++x) {
        const p = (y * w + x) * 4;
        for (let c = 0; c < 3; ++c) image.data[p + c] = Math.min(255, gain * (2 - c === x % 3 ? 256 : 205) / 256);
        image.data[p + 3] = 255;
      }
    }
    context.putImageData(image, 0, 0);
    return canvas;
  }

  function present() {
    crtContext.imageSmoothingEnabled = scale === 'smooth';
    crtContext.globalCompositeOperation = 'source-over';
    crtContext.drawImage(frame, 0, 0, crt.width, crt.height);
    if (!look) return;
    crtContext.globalCompositeOperation = 'multiply';
    crtContext.drawImage(look, 0, 0);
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
    // The slider and the speed take their own keys while they have the focus.
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
    const shifted = event.shiftKey && (event.key === 'ArrowLeft' || event.key === 'ArrowRight');
    const player = shifted ? 'Shift+' + event.key : event.key;
    const name = PLAYER_KEYS.includes(player) ? player : KEY_NAMES[event.key] || (event.key.length === 1 ? event.key : null);
    if (!name) return;
    event.preventDefault();
    keys.push(name);
  });
  window.addEventListener('resize', layout);
  layout();
  const controls = new PlayerControls((action) => actions.push(action), toggleFullscreen);
  // The scene marks of the seek bar: the timeline of a plain run on the
  // profile, which the web build writes beside the page.
  const machine = address.get('machine') || '486dx2-66';
  if (['486dx2-66', '386dx-40'].includes(machine)) {
    fetch('timeline-' + machine + '.txt')
      .then((response) => (response.ok ? response.text() : ''))
      .then((timeline) => controls.timeline(timeline))
      .catch(() => {});
  }

  // The address holds the position: the frame's time, to the millisecond
  // below it (the frame at that time is the same frame), and paused while
  // paused; while playing, once a second to the tenth.
  let addressUpdated = 0, addressPaused = false;
  function keepPosition(s) {
    // On the way to a position (a seek, or the address's own t), the address already says where.
    if (s.seeking) return;
    const now = performance.now();
    if (!s.paused && !addressPaused && now - addressUpdated < 1000) return;
    addressUpdated = now;
    addressPaused = s.paused;
    const shown = new URLSearchParams(location.search);
    shown.delete('start-at');
    shown.set(POSITION, s.paused ? (Math.floor(s.positionNs / 1e6) / 1000).toFixed(3)
                                 : (Math.floor(s.positionNs / 1e8) / 10).toFixed(1));
    if (s.paused) shown.set('paused', '');
    else shown.delete('paused');
    const query = '?' + shown.toString().replace(/=(&|$)/g, '$1');
    if (query !== location.search) history.replaceState(null, '', query);
  }

  const args = commandLine();
  // Engines that suspend WebAssembly on a promise run kvdemo.wasm, the
  // others the fallback that unwinds through ASYNCIFY.
  const suspends = typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function'
                   && !address.has('fallback');
  kvdemo.build = suspends ? 'kvdemo' : 'kvdemo-fallback';

  // A run that could not start or failed says why on the page, not only on the console.
  function showFailure(what, reason) {
    status.textContent = what;
    text.classList.add('failed');
    text.textContent = reason;
  }

  function failed(what, reason) {
    showFailure(what, reason);
    console.error(reason);
  }

  function ended(code) {
    kvdemo.endedMs = performance.now();
    kvdemo.exitStatus = code;
    status.textContent = code === 0 ? 'ended' : 'ended with status ' + code;
    // The closing text stays on the canvas; the timeline, when asked for, below it.
    const shown = args.includes('--timeline') ? kvdemo.text : '';
    if (code !== 0 && kvdemo.errorText) showFailure(status.textContent, kvdemo.errorText + shown);
    else text.textContent = shown;
  }

  // kvdemo.wasm: the turn and the sleep suspend the program until their
  // promise settles, and main runs as a promise. Its end comes as main's
  // value, or as the ExitStatus that exit() throws.
  function instantiateSuspending(imports, receive) {
    imports.env.page_turn = new WebAssembly.Suspending(() => new Promise((resolve) => Module.page.turn(resolve)));
    imports.env.page_sleep = new WebAssembly.Suspending((ms) => new Promise((resolve) => setTimeout(resolve, ms)));
    // As emscripten's loader does: compiled while it arrives, else (a server
    // that does not say application/wasm) once it is all there.
    const compiled = () => fetch('kvdemo.wasm').then((response) => {
      if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
      return response.arrayBuffer();
    }).then((bytes) => WebAssembly.instantiate(bytes, imports));
    WebAssembly.instantiateStreaming(fetch('kvdemo.wasm'), imports)
      .catch(compiled)
      .then(({ instance }) => {
        const main = WebAssembly.promising(instance.exports.main);
        // What exit() does where the runtime ends: the streams closed, so
        // that a last line without its newline reaches the page too.
        const finished = (code) => {
          Module.FS.quit();
          ended(code);
        };
        receive({
          exports: {
            ...instance.exports,
            main(argc, argv) {
              main(argc, argv).then(finished, (error) => {
                if (error && error.name === 'ExitStatus') finished(error.status);
                else failed('stopped', 'kvdemo: ' + error);  // a trap of the program's code
              });
              return 0;
            },
          },
        });
      })
      .catch((error) => {
        failed('cannot load the presentation', 'kvdemo: kvdemo.wasm: ' + error);
      });
    return {};
  }

  window.Module = {
    arguments: args,
    // kvdemo.wasm: the runtime stays while main's promise runs.
    noExitRuntime: suspends,
    instantiateWasm: suspends ? instantiateSuspending : undefined,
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
          failed('cannot load the presentation', 'kvdemo: ' + error.message);
        });
    }],
    print(line) {
      kvdemo.text += line + '\n';
    },
    printErr(line) {
      kvdemo.errorText += line + '\n';
      console.error(line);
    },
    onExit: ended,
    // emscripten's abort has written its reason to printErr already.
    onAbort: (what) => showFailure('stopped', 'kvdemo: ' + what),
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
      nextAction() { return actions.length ? actions.shift() : null; },
      status(s) {
        kvdemo.status = s;
        controls.status(s);
        if (kvdemo.exitStatus === null && kvdemo.pausedAt === null) keepPosition(s);
      },
      keyHelp(keysText, what) { controls.keyHelp(keysText, what); },
      // The frame on the canvas as a PNG download, named as the native screenshots.
      screenshot(name) {
        frame.toBlob((png) => {
          const link = document.createElement('a');
          link.href = URL.createObjectURL(png);
          link.download = name + '.png';
          link.click();
          URL.revokeObjectURL(link.href);
        });
      },
      keyPassed(atNs) { kvdemo.keyTimes.push(atNs); },
      pause(atNs) { kvdemo.pausedAt = atNs; },
      paused() { return kvdemo.pausedAt !== null; },
      // The run's turn: wakeUp once the browser has done its other tasks.
      turn(wakeUp) {
        wakeRun = wakeUp;
        turns.port2.postMessage(null);
      },
    },
  };

  const program = document.createElement('script');
  program.src = kvdemo.build + '.js';
  document.body.appendChild(program);
})();
