// The page's side of the canvas host: lays out the 320 x 200 picture and
// the 80 x 25 text screen, paints what the program hands over, and turns
// key events into the PC keyboard's bytes. Loaded before quavers.js, which
// finds it as Module.page.
"use strict";

(function () {
  const canvas = document.getElementById("screen");
  const textScreen = document.getElementById("text");
  const context = canvas.getContext("2d", { alpha: false });
  // The picture at its own size; the visible canvas holds it enlarged.
  const source = document.createElement("canvas");
  source.width = 320;
  source.height = 200;
  const sourceContext = source.getContext("2d", { alpha: false });
  let haveTextScreen = false;

  // The PC's 4:3 screen, as large as the page allows, centred. When the
  // page has room for 1600 x 1200 device pixels (or a whole multiple) the
  // picture's pixels are exact blocks of 5 x 6; otherwise the canvas holds
  // the picture at whole multiples just above the box (nearest neighbour)
  // and the browser's smooth scaling takes it down the last fraction, so no
  // row or column of pixels comes out wider than its neighbours.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.floor(window.innerWidth * ratio));
    const height = Math.max(1, Math.floor(window.innerHeight * ratio));
    let boxWidth;
    let boxHeight;
    const whole = Math.min(Math.floor(width / 1600), Math.floor(height / 1200));
    if (whole >= 1) {
      boxWidth = 1600 * whole;
      boxHeight = 1200 * whole;
    } else if (width * 3 <= height * 4) {
      boxWidth = width;
      boxHeight = Math.floor((width * 3) / 4);
    } else {
      boxHeight = height;
      boxWidth = Math.floor((height * 4) / 3);
    }
    const across = Math.max(1, Math.ceil(boxWidth / 320));
    const down = Math.max(1, Math.ceil(boxHeight / 200));
    if (canvas.width !== 320 * across || canvas.height !== 200 * down) {
      canvas.width = 320 * across;
      canvas.height = 200 * down;
    }
    canvas.style.width = boxWidth / ratio + "px";
    canvas.style.height = boxHeight / ratio + "px";
    canvas.style.imageRendering = boxWidth === canvas.width && boxHeight === canvas.height ? "pixelated" : "auto";
    enlarge();
  }

  function enlarge() {
    context.imageSmoothingEnabled = false;
    context.drawImage(source, 0, 0, canvas.width, canvas.height);
  }

  function showPicture(rgba) {
    const image = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, 320 * 200 * 4), 320, 200);
    sourceContext.putImageData(image, 0, 0);
    enlarge();
    if (canvas.hidden) {
      canvas.hidden = false;
      textScreen.hidden = true;
    }
  }

  function css(colours, colour) {
    const i = colour * 4;
    return "rgb(" + colours[i] + ", " + colours[i + 1] + ", " + colours[i + 2] + ")";
  }

  // 25 rows of 80 cells; each run of cells with one attribute is a span in
  // its foreground and background colour (bit 7, blink, is not used).
  function showText(characters, attributes, colours) {
    const rows = [];
    for (let row = 0; row < 25; ++row) {
      const line = document.createElement("div");
      let column = 0;
      while (column < 80) {
        const attribute = attributes[row * 80 + column];
        let end = column;
        let chars = "";
        while (end < 80 && attributes[row * 80 + end] === attribute) {
          const code = characters[row * 80 + end];
          chars += code >= 32 && code < 127 ? String.fromCharCode(code) : " ";
          ++end;
        }
        const span = document.createElement("span");
        span.textContent = chars;
        span.style.color = css(colours, attribute & 15);
        span.style.backgroundColor = css(colours, (attribute >> 4) & 7);
        line.appendChild(span);
        column = end;
      }
      rows.push(line);
    }
    textScreen.replaceChildren(...rows);
    haveTextScreen = true;
    textScreen.hidden = false;
    canvas.hidden = true;
  }

  // Keys: while the show has the keyboard every key of the PC keyboard goes
  // to it, and the browser does nothing with it except the shortcuts with
  // Ctrl, Alt or Meta and the function keys (reload, full screen, ...).
  let keyboardInstalled = false;
  const held = new Set();

  function sendKey(code, pressed) {
    const buffer = Module._quavers_key_code();
    const heap = Module.HEAPU8;
    const length = Math.min(code.length, 31);
    for (let i = 0; i < length; ++i) heap[buffer + i] = code.charCodeAt(i) & 0x7f;
    heap[buffer + length] = 0;
    return Module._quavers_key(pressed ? 1 : 0) !== 0;
  }

  function onKey(event, pressed) {
    if (!keyboardInstalled) return;
    const known = sendKey(event.code, pressed);
    if (pressed) held.add(event.code);
    else held.delete(event.code);
    const shortcut = event.ctrlKey || event.altKey || event.metaKey || /^F\d+$/.test(event.code);
    if (known && !shortcut) event.preventDefault();
  }
  const onKeyDown = (event) => onKey(event, true);
  const onKeyUp = (event) => onKey(event, false);
  // The page cannot hear a key come up while it has no focus.
  function onBlur() {
    for (const code of held) sendKey(code, false);
    held.clear();
  }

  function keyboard(installed) {
    keyboardInstalled = installed;
    if (installed) {
      window.addEventListener("keydown", onKeyDown, true);
      window.addEventListener("keyup", onKeyUp, true);
      window.addEventListener("blur", onBlur);
    } else {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("keyup", onKeyUp, true);
      window.removeEventListener("blur", onBlur);
      held.clear();
    }
  }

  function consoleLine(text) {
    console.log(text);
  }

  // What tests and the benchmark read.
  let running = false;
  const counter = (read) => () => (running ? read() : 0);
  const state = {
    ended: false,
    exitCode: null,
    frames: counter(() => Module._quavers_frames()),
    paints: counter(() => Module._quavers_paints()),
    steps: counter(() => Module._quavers_steps()),
    workMs: counter(() => Module._quavers_work_ms()),
  };
  window.quavers = state;

  function ended(exitCode) {
    state.ended = true;
    state.exitCode = exitCode;
  }

  window.addEventListener("resize", layout);
  // Focus without a click where the browser allows it; a click anywhere
  // gives it otherwise.
  function takeFocus() {
    window.focus();
    (haveTextScreen ? textScreen : canvas).focus({ preventScroll: true });
  }
  document.addEventListener("pointerdown", takeFocus);
  layout();
  takeFocus();

  window.Module = {
    page: { showPicture, showText, consoleLine, keyboard, ended },
    onRuntimeInitialized: () => {
      running = true;
    },
    onAbort: (what) => console.error("quavers: stopped: " + what),
  };
})();
