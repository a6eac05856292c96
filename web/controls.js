// The page's control bar over the player: play / pause, the position and a
// seek slider with the scenes marked, the speed, help and full screen. It
// shows while the pointer moves over the page, after a tap, while paused
// and while the overlay is on (Tab); it hides a few seconds after the last.
//
//   const controls = new PlayerControls(act, toggleFullscreen);
//   act('seek=83.214'): a player action in the words of --keys.
//   controls.status(s): the player's state, at each of the run's turns.
//   controls.timeline(text): the --timeline lines of the run, for the marks.
//   controls.keyHelp(keys, what): a line of the help, as the native player has it.
'use strict';

(function () {
  // "1:23.4": minutes and seconds to the tenth, as the native status line.
  function clockText(ns) {
    const tenths = Math.floor(ns / 1e8);
    const minutes = Math.floor(tenths / 600), rest = tenths % 600;
    return `${minutes}:${String(Math.floor(rest / 10)).padStart(2, '0')}.${rest % 10}`;
  }

  // A property written only when it changes: a text written anew, even the
  // same one, has the browser lay the page out again at its next turn.
  function put(element, property, value) {
    if (element[property] !== value) element[property] = value;
  }

  window.PlayerControls = class {
    constructor(act, toggleFullscreen) {
      this.act = act;
      this.bar = document.getElementById('controls');
      this.play = document.getElementById('play');
      this.clock = document.getElementById('clock');
      this.seek = document.getElementById('seek');
      this.marks = document.getElementById('marks');
      this.length = document.getElementById('length');
      this.speed = document.getElementById('speed');
      this.help = document.getElementById('help');
      this.helpKeys = document.getElementById('help-keys');
      this.state = { paused: false, overlay: false, help: false, positionNs: 0 };
      this.dragging = false;
      this.hideTimer = null;
      this.positionShownMs = -Infinity;

      this.play.addEventListener('click', () => this.act(this.state.paused ? 'play' : 'pause'));
      this.seek.addEventListener('input', () => {
        this.dragging = true;
        this.clock.textContent = clockText(Number(this.seek.value) * 1e6);
      });
      this.seek.addEventListener('change', () => {
        this.dragging = false;
        this.act('seek=' + (Number(this.seek.value) / 1000).toFixed(3));
        this.seek.blur();
      });
      this.speed.addEventListener('change', () => {
        this.act('speed=' + this.speed.value);
        this.speed.blur();
      });
      document.getElementById('help-button').addEventListener('click', () => this.act('help'));
      document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
      // A button keeps no focus: Space and Enter go to the program, not to it.
      for (const button of this.bar.querySelectorAll('button')) button.addEventListener('click', () => button.blur());
      for (const type of ['pointermove', 'pointerdown']) window.addEventListener(type, () => this.reveal());
      this.reveal();
    }

    // Shown now, hidden a few seconds later unless something holds it.
    reveal() {
      this.bar.classList.remove('hidden');
      clearTimeout(this.hideTimer);
      this.hideTimer = setTimeout(() => {
        if (!this.held()) this.bar.classList.add('hidden');
      }, 3000);
    }

    held() {
      return this.state.paused || this.state.overlay || this.dragging || this.bar.matches(':hover, :focus-within');
    }

    status(s) {
      const was = this.state;
      this.state = s;
      put(this.play, 'textContent', s.paused ? '\u25B6' : '\u275A\u275A');
      put(this.play, 'title', (s.paused ? 'play' : 'pause') + ' (Pause, F5)');
      if (this.play.getAttribute('aria-label') !== (s.paused ? 'play' : 'pause'))
        this.play.setAttribute('aria-label', s.paused ? 'play' : 'pause');
      // While playing, the position at most ten times a second (the clock's
      // tenths): each change has the browser lay out the page and hand over
      // the canvas again.
      const now = performance.now();
      const moved = s.paused || s.paused !== was.paused || s.seeking !== was.seeking;
      if (!this.dragging && (moved || now - this.positionShownMs >= 100)) {
        this.positionShownMs = now;
        put(this.clock, 'textContent', clockText(s.positionNs));
        put(this.seek, 'value', String(Math.floor(s.positionNs / 1e6)));
      }
      if (document.activeElement !== this.speed) put(this.speed, 'value', String(s.speed));
      put(this.help, 'hidden', !s.help);
      if (s.paused !== was.paused || s.overlay !== was.overlay) this.reveal();
    }

    // The marks of each scene's start and the run's end ("exit"): a tick and
    // its name and time on the slider.
    timeline(text) {
      const marks = [...text.matchAll(/^ *(\d+\.\d{3}) (.*)$/gm)]
        .map((m) => ({ ms: Math.round(Number(m[1]) * 1000), label: m[2] }));
      const end = marks.find((m) => m.label === 'exit');
      if (!end) return;
      this.seek.max = String(end.ms);
      this.length.textContent = clockText(end.ms * 1e6);
      this.marks.replaceChildren();
      for (const m of marks) {
        const scene = /^scene (\d+) (\w+)$/.exec(m.label);
        if (!scene || scene[2] === 'done') continue;
        const tick = document.createElement('span');
        tick.className = 'mark';
        tick.style.left = (100 * m.ms / end.ms) + '%';
        tick.title = `${scene[1]} ${scene[2].replace(/_scene$/, '')} at ${clockText(m.ms * 1e6)}`;
        this.marks.appendChild(tick);
      }
    }

    keyHelp(keys, what) {
      const row = this.helpKeys.insertRow();
      row.insertCell().textContent = keys;
      row.insertCell().textContent = what;
    }
  };
})();
