// The page's side of the canvas host: lays out the 320 x 200 picture and
// the 80 x 25 text screen, shows what the program hands over, turns key
// events into the PC keyboard's bytes and a held touch into a held Esc.
// Loaded before quavers.js, which finds it as Module.page.
//
// Two ways to show the picture:
// - "webgl2": the frame goes up as a 320 x 200 texture of palette indices
//   (64000 bytes), the palette as a 256 x 1 texture that is sent only when
//   an entry changed, and a fragment shader looks the colours up and
//   scales: nearest-neighbour to the whole multiple just above the canvas,
//   then smoothly down the last fraction, so no row or column of pixels
//   comes out wider than its neighbours. The canvas holds one texel per
//   device pixel of its box.
// - "2d": a 320 x 200 canvas that the compositor enlarges
//   (image-rendering: pixelated). Used when WebGL2 is missing, while its
//   context is lost, when WebGL2 is drawn in software (a machine without a
//   GPU: there the shader's million pixels a frame, and handing them to the
//   compositor, cost four times what this path does), or when the address
//   asks for it (?path=2d). ?path=webgl2 takes WebGL2 even in software.
"use strict";

(function () {
  const screen = document.getElementById("screen");
  const textScreen = document.getElementById("text");
  const touchHint = document.getElementById("touch-hint");
  const address = new URLSearchParams(location.search);
  const askedPath = address.get("path");

  // The frame's size and the text screen's, written in by the build from
  // the program's own (engine/frame.h, platform/parts/vga.h).
  const FrameWidth = @QUAVERS_FRAME_WIDTH@;
  const FrameHeight = @QUAVERS_FRAME_HEIGHT@;
  const TextColumns = @QUAVERS_TEXT_COLUMNS@;
  const TextRows = @QUAVERS_TEXT_ROWS@;
  // The box that shows the PC's pixels as exact blocks of 5 x 6.
  const ExactWidth = FrameWidth * 5;
  const ExactHeight = FrameHeight * 6;

  // What the screen shows: views into the program's memory, kept up to
  // date by the program (it changes them only when it hands over a new
  // picture).
  let shownIndices = null;
  let shownColours = null;
  let haveTextScreen = false;
  let boxWidth = FrameWidth;
  let boxHeight = FrameHeight;

  // ---- the 2-D path -------------------------------------------------------

  function flatPath() {
    const canvas = document.createElement("canvas");
    canvas.className = "flat";
    canvas.width = FrameWidth;
    canvas.height = FrameHeight;
    const context = canvas.getContext("2d", { alpha: false });
    // The program makes the picture as RGBA in its memory (which never
    // moves: it does not grow); this ImageData is that memory.
    let image = null;
    let whole = true;
    return {
      name: "2d",
      canvas,
      resize() {},
      show(indices, colours, coloursChanged) {
        if (!image)
          image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, Module._quavers_rgba_image(), FrameWidth * FrameHeight * 4), FrameWidth, FrameHeight);
        // only the rows that changed: the notes never reach the top and
        // bottom rows, and the browser redraws only the part of the page
        // that a canvas marks changed
        const rows = Module._quavers_rgba(coloursChanged || whole ? 1 : 0);
        whole = false;
        const first = rows >>> 16;
        const end = rows & 0xffff;
        if (end > first) context.putImageData(image, 0, 0, 0, first, FrameWidth, end - first);
      },
    };
  }

  // ---- the WebGL2 path ----------------------------------------------------

  const vertexShader = `#version 300 es
void main() {
  // a strip of two triangles over the whole canvas
  gl_Position = vec4(float((gl_VertexID & 1) * 2 - 1), float((gl_VertexID >> 1) * 2 - 1), 0.0, 1.0);
}`;

  const fragmentShader = `#version 300 es
precision highp float;
precision highp int;
precision highp usampler2D;
uniform usampler2D frame;   // 320 x 200 palette indices
uniform sampler2D colours;  // 256 x 1 RGBA
uniform float height;       // the canvas's height in pixels
uniform ivec2 whole;        // the whole multiple just above the canvas, per axis
uniform vec2 step;          // pixels of that enlargement per canvas pixel
out vec4 colour;

vec3 at(ivec2 big) {
  uint index = texelFetch(frame, big / whole, 0).r;
  return texelFetch(colours, ivec2(int(index), 0), 0).rgb;
}

void main() {
  // this pixel's centre in the enlargement, rows counted from the top
  vec2 p = vec2(gl_FragCoord.x, height - gl_FragCoord.y) * step - 0.5;
  vec2 base = floor(p);
  vec2 t = p - base;
  ivec2 last = whole * ivec2(${FrameWidth}, ${FrameHeight}) - 1;
  ivec2 a = clamp(ivec2(base), ivec2(0), last);
  ivec2 b = clamp(ivec2(base) + 1, ivec2(0), last);
  vec3 top = mix(at(a), at(ivec2(b.x, a.y)), t.x);
  vec3 bottom = mix(at(ivec2(a.x, b.y)), at(b), t.x);
  colour = vec4(mix(top, bottom, t.y), 1.0);
}`;

  function softwareRenderer(gl) {
    const info = gl.getExtension("WEBGL_debug_renderer_info");
    const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    return /SwiftShader|llvmpipe|softpipe|software|Basic Render/i.test(renderer);
  }

  // Returns null when the browser has no WebGL2 (or it fails to set up),
  // and when it draws in software, unless that is what was asked for.
  function glPath(onLost, onRestored, evenInSoftware) {
    const canvas = document.createElement("canvas");
    canvas.className = "gl";
    const gl = canvas.getContext("webgl2", {
      alpha: false,
      antialias: false,
      depth: false,
      stencil: false,
      premultipliedAlpha: false,
      preserveDrawingBuffer: false,
      powerPreference: "low-power",
    });
    if (!gl) return null;
    if (!evenInSoftware && softwareRenderer(gl)) {
      const lose = gl.getExtension("WEBGL_lose_context");
      if (lose) lose.loseContext();
      return null;
    }

    let parts = null;
    function compile(type, source) {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS) && !gl.isContextLost())
        console.warn("quavers: shader: " + gl.getShaderInfoLog(shader));
      return shader;
    }
    function texture(unit, format, width, height) {
      const t = gl.createTexture();
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, t);
      gl.texStorage2D(gl.TEXTURE_2D, 1, format, width, height);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
      return t;
    }
    // Everything the context holds; built again after a restore.
    function build() {
      const program = gl.createProgram();
      gl.attachShader(program, compile(gl.VERTEX_SHADER, vertexShader));
      gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragmentShader));
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
      gl.useProgram(program);
      gl.bindVertexArray(gl.createVertexArray());
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
      texture(0, gl.R8UI, FrameWidth, FrameHeight);
      texture(1, gl.RGBA8, 256, 1);
      gl.activeTexture(gl.TEXTURE0);
      gl.uniform1i(gl.getUniformLocation(program, "frame"), 0);
      gl.uniform1i(gl.getUniformLocation(program, "colours"), 1);
      return {
        height: gl.getUniformLocation(program, "height"),
        whole: gl.getUniformLocation(program, "whole"),
        step: gl.getUniformLocation(program, "step"),
      };
    }
    parts = build();
    if (!parts) return null;

    const path = {
      name: "webgl2",
      canvas,
      gl,
      resize(width, height) {
        canvas.width = width;
        canvas.height = height;
        if (!parts) return;
        const across = Math.ceil(width / FrameWidth);
        const down = Math.ceil(height / FrameHeight);
        gl.viewport(0, 0, width, height);
        gl.uniform1f(parts.height, height);
        gl.uniform2i(parts.whole, across, down);
        gl.uniform2f(parts.step, (across * FrameWidth) / width, (down * FrameHeight) / height);
      },
      show(indices, colours, coloursChanged) {
        if (!parts) return;
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, FrameWidth, FrameHeight, gl.RED_INTEGER, gl.UNSIGNED_BYTE, indices);
        if (coloursChanged) {
          gl.activeTexture(gl.TEXTURE1);
          gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGBA, gl.UNSIGNED_BYTE, colours);
          gl.activeTexture(gl.TEXTURE0);
        }
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      },
    };
    canvas.addEventListener("webglcontextlost", (event) => {
      event.preventDefault(); // ask for a restore
      parts = null;
      onLost();
    });
    canvas.addEventListener("webglcontextrestored", () => {
      parts = build();
      if (parts) onRestored();
    });
    return path;
  }

  // ---- choosing and switching ----------------------------------------------

  let flat = null;
  let gpu = null;
  let path = null;

  function use(next) {
    if (path === next) return;
    if (path) path.canvas.remove();
    path = next;
    screen.replaceChildren(path.canvas);
    path.resize(boxWidth, boxHeight);
    if (shownIndices) path.show(shownIndices, shownColours, true);
  }

  function useFlat() {
    if (!flat) flat = flatPath();
    use(flat);
  }

  if (askedPath !== "2d")
    gpu = glPath(
      () => useFlat(),
      () => use(gpu),
      askedPath === "webgl2",
    );
  if (gpu) use(gpu);
  else useFlat();

  // ---- layout -------------------------------------------------------------

  // The PC's 4:3 screen, as large as the page allows, centred. When the
  // page has room for 1600 x 1200 device pixels (or a whole multiple) the
  // box is that, and the picture's pixels are exact blocks of 5 x 6.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.floor(window.innerWidth * ratio));
    const height = Math.max(1, Math.floor(window.innerHeight * ratio));
    const whole = Math.min(Math.floor(width / ExactWidth), Math.floor(height / ExactHeight));
    if (whole >= 1) {
      boxWidth = ExactWidth * whole;
      boxHeight = ExactHeight * whole;
    } else if (width * 3 <= height * 4) {
      boxWidth = width;
      boxHeight = Math.max(1, Math.floor((width * 3) / 4));
    } else {
      boxHeight = height;
      boxWidth = Math.max(1, Math.floor((height * 4) / 3));
    }
    screen.style.width = boxWidth / ratio + "px";
    screen.style.height = boxHeight / ratio + "px";
    if (path.canvas.width !== boxWidth || path.canvas.height !== boxHeight || path === flat) {
      path.resize(boxWidth, boxHeight);
      if (shownIndices) path.show(shownIndices, shownColours, false);
    }
  }

  // ---- what the program hands over ------------------------------------------

  // Where the indices and the colours are in the program's memory; the
  // views are made once.
  function showPicture(indicesAt, coloursAt, coloursChanged) {
    if (!shownIndices) {
      shownIndices = Module.HEAPU8.subarray(indicesAt, indicesAt + FrameWidth * FrameHeight);
      shownColours = Module.HEAPU8.subarray(coloursAt, coloursAt + 256 * 4);
    }
    path.show(shownIndices, shownColours, coloursChanged);
    if (screen.hidden) {
      screen.hidden = false;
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
    for (let row = 0; row < TextRows; ++row) {
      const line = document.createElement("div");
      let column = 0;
      while (column < TextColumns) {
        const attribute = attributes[row * TextColumns + column];
        let end = column;
        let chars = "";
        while (end < TextColumns && attributes[row * TextColumns + end] === attribute) {
          const code = characters[row * TextColumns + end];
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
    screen.hidden = true;
    touchHint.hidden = true;
  }

  // ---- the picture as a file (F12) -------------------------------------------

  const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c;
  });
  function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
    return out;
  }

  // The render tool's picture: 320 x 200, 8-bit indexed, the 256 colours,
  // and pixels 5 wide by 6 tall (pHYs 6 : 5 per unit).
  async function indexedPng(indices, colours) {
    const header = new Uint8Array(13);
    new DataView(header.buffer).setUint32(0, FrameWidth);
    new DataView(header.buffer).setUint32(4, FrameHeight);
    header.set([8, 3, 0, 0, 0], 8);
    const plte = new Uint8Array(768);
    for (let i = 0; i < 256; ++i) plte.set(colours.subarray(4 * i, 4 * i + 3), 3 * i);
    const phys = new Uint8Array(9);
    new DataView(phys.buffer).setUint32(0, 6);
    new DataView(phys.buffer).setUint32(4, 5);
    const stride = FrameWidth + 1; // each row after filter type 0
    const rows = new Uint8Array(FrameHeight * stride);
    for (let y = 0; y < FrameHeight; ++y)
      rows.set(indices.subarray(y * FrameWidth, (y + 1) * FrameWidth), y * stride + 1);
    const zlib = new Blob([rows]).stream().pipeThrough(new CompressionStream("deflate"));
    const data = new Uint8Array(await new Response(zlib).arrayBuffer());
    return new Blob(
      [
        new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]),
        chunk("IHDR", header),
        chunk("PLTE", plte),
        chunk("pHYs", phys),
        chunk("IDAT", data),
        chunk("IEND", new Uint8Array(0)),
      ],
      { type: "image/png" },
    );
  }

  const two = (n) => String(n).padStart(2, "0");
  function pictureName(t) {
    return "quavers-" + t.getFullYear() + two(t.getMonth() + 1) + two(t.getDate()) + "-" + two(t.getHours()) +
      two(t.getMinutes()) + two(t.getSeconds()) + "-" + String(t.getMilliseconds()).padStart(3, "0") + ".png";
  }

  // Copies the picture on screen at once; the rest happens beside the show.
  function savePicture() {
    if (!shownIndices || screen.hidden) return;
    const name = pictureName(new Date());
    indexedPng(shownIndices.slice(), shownColours.slice()).then((png) => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(png);
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    });
  }

  // ---- keys ---------------------------------------------------------------

  // While the show has the keyboard every key of the PC keyboard goes to
  // it, and the browser does nothing with it except the shortcuts with
  // Ctrl, Alt or Meta and the function keys (reload, full screen, ...);
  // F12 saves the picture instead.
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
    if (event.code === "F12" && !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey) {
      event.preventDefault();
      if (pressed && !event.repeat) savePicture();
      return;
    }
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

  // ---- touch: a held finger is a held Esc; a double tap is full screen ----------

  const holdMs = 500;
  let holdPointer = null;
  let holdTimer = null;
  let holdingEsc = false;
  let lastTap = null;

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (document.documentElement.requestFullscreen)
      document.documentElement.requestFullscreen({ navigationUI: "hide" }).catch(() => {});
  }

  screen.addEventListener("pointerdown", (event) => {
    if (event.pointerType === "mouse" || holdPointer !== null) return;
    holdPointer = event.pointerId;
    holdTimer = setTimeout(() => {
      holdTimer = null;
      if (!keyboardInstalled) return;
      holdingEsc = true;
      sendKey("Escape", true);
    }, holdMs);
  });
  function endHold(event) {
    if (event.pointerId !== holdPointer) return;
    holdPointer = null;
    const wasTap = holdTimer !== null && event.type === "pointerup";
    clearTimeout(holdTimer);
    holdTimer = null;
    if (holdingEsc) {
      holdingEsc = false;
      if (keyboardInstalled) sendKey("Escape", false);
    }
    if (!wasTap) return;
    const tap = { at: event.timeStamp, x: event.clientX, y: event.clientY };
    if (lastTap && tap.at - lastTap.at < 350 && Math.hypot(tap.x - lastTap.x, tap.y - lastTap.y) < 40) {
      lastTap = null;
      toggleFullscreen();
    } else {
      lastTap = tap;
    }
  }
  window.addEventListener("pointerup", endHold);
  window.addEventListener("pointercancel", endHold);
  screen.addEventListener("dblclick", () => toggleFullscreen());
  screen.addEventListener("contextmenu", (event) => event.preventDefault());
  if (navigator.maxTouchPoints > 0 || window.matchMedia("(any-pointer: coarse)").matches) touchHint.hidden = false;

  function consoleLine(text) {
    console.log(text);
  }

  // What tests and the benchmark read.
  let running = false;
  const counter = (read) => () => (running ? read() : 0);
  const state = {
    ended: false,
    exitCode: null,
    get path() {
      return path.name;
    },
    frames: counter(() => Module._quavers_frames()),
    paints: counter(() => Module._quavers_paints()),
    steps: counter(() => Module._quavers_steps()),
    workMs: counter(() => Module._quavers_work_ms()),
  };
  window.quavers = state;

  // The board the address names (?name=...&number=...); the program keeps
  // what its rule allows and shows its own for the rest.
  function board() {
    return { name: address.get("name"), number: address.get("number") };
  }

  function ended(exitCode) {
    state.ended = true;
    state.exitCode = exitCode;
  }

  window.addEventListener("resize", layout);
  // Focus without a click where the browser allows it; a click anywhere
  // gives it otherwise.
  function takeFocus() {
    window.focus();
    (haveTextScreen ? textScreen : screen).focus({ preventScroll: true });
  }
  document.addEventListener("pointerdown", takeFocus);
  layout();
  takeFocus();

  window.Module = {
    page: { showPicture, showText, consoleLine, keyboard, ended, board },
    onRuntimeInitialized: () => {
      running = true;
    },
    onAbort: (what) => console.error("quavers: stopped: " + what),
  };
})();
