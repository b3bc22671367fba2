// The show's web page in headless Chromium, served on loopback.
//
// Reads from the environment (run-browser-tests.sh sets them):
//   QUAVERS_SITE      the built page's folder
//   QUAVERS_TEXT1     a headless frame (64000 palette indices) showing banner text 1
//   QUAVERS_TEXT2     the same for banner text 2
//   QUAVERS_FAREWELL  the headless run's standard output: the farewell lines
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { serve, launch } from "./harness.mjs";
import { decodePng } from "./png.mjs";

function need(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run the tests through run-browser-tests.sh)`);
  return value;
}

// Where a headless frame is white (palette entry 255): the banner.
function whiteMask(file) {
  const frame = fs.readFileSync(file);
  assert.equal(frame.length, 64000, `${file} is not one 320 x 200 frame`);
  const mask = new Uint8Array(64000);
  for (let i = 0; i < 64000; ++i) mask[i] = frame[i] === 255 ? 1 : 0;
  return mask;
}

const scale = (v) => Math.round((v * 255) / 63);
const rgb = (r, g, b) => `rgb(${scale(r)}, ${scale(g)}, ${scale(b)})`;

// The show's palette: the ramp of entries 0..254 and white.
const showColours = new Set();
for (let i = 0; i < 255; ++i) showColours.add(rgb(0, i >> 2, i >> 3));
const white = rgb(63, 63, 63);

let site;
let browser;
let server;
let masks;
let farewell;

before(async () => {
  site = need("QUAVERS_SITE");
  masks = [whiteMask(need("QUAVERS_TEXT1")), whiteMask(need("QUAVERS_TEXT2"))];
  assert.ok(masks[0].some((v) => v) && masks[1].some((v) => v), "the headless frames show no banner");
  farewell = fs.readFileSync(need("QUAVERS_FAREWELL"), "latin1").split("\r\n");
  assert.equal(farewell.pop(), "", "the farewell does not end with CR LF");
  assert.equal(farewell.length, 3);
  server = await serve(site);
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

// A page of the show, with every console message and page error recorded.
// Chromium's own notes on its WebGL driver ("[.WebGL-...] GL Driver
// Message ...", e.g. when the software compositor reads a WebGL canvas
// back) are the browser's, not the page's, and are left out.
async function openShow(viewport, deviceScaleFactor = 1, { query = "", url, hasTouch = false } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor, hasTouch });
  const page = await context.newPage();
  const messages = [];
  const problems = [];
  page.on("console", (message) => {
    if (/^\[\.WebGL-[0-9a-fx]+\]/.test(message.text())) return;
    messages.push(message.text());
    if (message.type() === "error") problems.push(`console error: ${message.text()}`);
  });
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("requestfailed", (request) => problems.push(`request failed: ${request.url()}`));
  page.on("response", (response) => {
    if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`);
  });
  page.close = () => context.close();
  await page.goto(url || server.url + query, { waitUntil: "load", timeout: 30000 });
  return { page, messages, problems };
}

async function waitForFrames(page, count) {
  await page.waitForFunction((n) => window.quavers && !window.quavers.ended && window.quavers.frames() >= n, count, {
    timeout: 30000,
  });
}

async function waitForMoreFrames(page, more) {
  await waitForFrames(page, (await page.evaluate(() => window.quavers.frames())) + more);
}

// The picture as the page shows it on the screen (a screenshot of the
// picture's box in device pixels), brought back to 320 x 200 by reading
// the centre of each picture pixel's place. Where the box is a whole
// multiple of 320 x 200 every picture pixel must also be a uniform block.
async function readPicture(page) {
  const layout = await page.evaluate(() => {
    const screen = document.getElementById("screen");
    const canvas = screen.querySelector("canvas");
    const box = screen.getBoundingClientRect();
    return {
      path: window.quavers.path,
      hidden: screen.hidden,
      canvas: canvas ? [canvas.width, canvas.height] : null,
      box: { x: box.left, y: box.top, width: box.width, height: box.height },
      page: { width: window.innerWidth, height: window.innerHeight },
      ratio: window.devicePixelRatio,
      background: getComputedStyle(document.body).backgroundColor,
    };
  });
  const shot = decodePng(await page.screenshot({ clip: layout.box, animations: "allow", caret: "initial" }));
  const colours = new Array(64000);
  let uneven = 0;
  const whole = shot.width % 320 === 0 && shot.height % 200 === 0;
  const across = shot.width / 320;
  const down = shot.height / 200;
  for (let y = 0; y < 200; ++y)
    for (let x = 0; x < 320; ++x) {
      const centre = shot.pixels[Math.floor((y + 0.5) * down) * shot.width + Math.floor((x + 0.5) * across)];
      if (whole)
        for (let v = 0; v < down; ++v)
          for (let u = 0; u < across; ++u) if (shot.pixels[(y * down + v) * shot.width + x * across + u] !== centre) ++uneven;
      colours[y * 320 + x] = `rgb(${centre >> 16}, ${(centre >> 8) & 255}, ${centre & 255})`;
    }
  const box = { left: layout.box.x, top: layout.box.y, width: layout.box.width, height: layout.box.height };
  return { ...layout, box, colours, uneven, shot: [shot.width, shot.height] };
}

// The checks every picture of the show passes.
function checkPicture(picture) {
  assert.equal(picture.hidden, false, "the picture is hidden");
  assert.equal(picture.uneven, 0, "the enlargement is not nearest-neighbour");
  const offPalette = [];
  const shown = new Uint8Array(64000);
  let lit = 0;
  picture.colours.forEach((colour, i) => {
    if (colour === white) shown[i] = 1;
    else if (!showColours.has(colour)) offPalette.push(`(${i % 320}, ${Math.floor(i / 320)}) ${colour}`);
    else if (colour !== "rgb(0, 0, 0)") ++lit;
  });
  assert.deepEqual(offPalette.slice(0, 5), [], `${offPalette.length} pixels off the show's palette`);
  const text = masks.findIndex((mask) => mask.every((v, i) => v === shown[i]));
  assert.notEqual(text, -1, "the white pixels are neither banner text");
  assert.ok(lit > 5000, `only ${lit} pixels of the notes are lit`);
  return text + 1;
}

// The page draws with WebGL2 (asked for: here it is drawn in software,
// where the page would choose 2-D itself) or with its 2-D canvas.
const paths = ["webgl2", "2d"];

test("the page shows the notes and a banner text in the show's colours, 4:3 and centred, on both paths", async (t) => {
  // 1600 x 1200 device pixels hold the picture in exact 5 x 6 blocks; other
  // pages take the largest 4:3 box.
  const cases = [
    { viewport: { width: 1600, height: 1200 }, box: { width: 1600, height: 1200 } },
    { viewport: { width: 1280, height: 720 }, box: { width: 960, height: 720 } },
    { viewport: { width: 700, height: 900 }, box: { width: 700, height: 525 } },
    // two device pixels to the CSS pixel: exact blocks again
    { viewport: { width: 800, height: 600 }, scale: 2, box: { width: 800, height: 600 } },
    // 1.5: a 1400 x 1050 device-pixel box in 933.33 x 700 CSS pixels
    { viewport: { width: 1000, height: 700 }, scale: 1.5, box: { width: 1400 / 1.5, height: 700 } },
  ];
  for (const path of paths)
    for (const c of cases) {
      await t.test(`${path}, ${c.viewport.width} x ${c.viewport.height} x ${c.scale || 1}`, async () => {
        const { page, problems } = await openShow(c.viewport, c.scale, { query: `?path=${path}` });
        await waitForFrames(page, 20);
        const first = await readPicture(page);
        assert.equal(first.path, path);
        checkPicture(first);
        const scale = c.scale || 1;
        const device = [Math.round(c.box.width * scale), Math.round(c.box.height * scale)];
        // WebGL2 draws every device pixel; the 2-D canvas is the picture itself
        assert.deepEqual(first.canvas, path === "webgl2" ? device : [320, 200]);
        assert.deepEqual(first.shot, device);
        assert.ok(Math.abs(first.box.width - c.box.width) < 0.01 && Math.abs(first.box.height - c.box.height) < 0.01,
          `box ${first.box.width} x ${first.box.height}`);
        // centred to within the browser's layout unit (1/64 CSS pixel)
        const off = (start, size, whole) => Math.abs(start * 2 + size - whole);
        assert.ok(off(first.box.left, first.box.width, first.page.width) < 0.05, `not centred across: ${JSON.stringify(first.box)}`);
        assert.ok(off(first.box.top, first.box.height, first.page.height) < 0.05, `not centred down: ${JSON.stringify(first.box)}`);
        assert.equal(first.background, "rgb(0, 0, 0)");
        // no touch caption without a touch screen
        assert.equal(await page.evaluate(() => document.getElementById("touch-hint").hidden), true);
        // the keyboard goes to the show without a click
        assert.deepEqual(await page.evaluate(() => [document.hasFocus(), document.activeElement.id]), [true, "screen"]);
        // a moment later the notes have moved on
        await waitForMoreFrames(page, 10);
        const second = await readPicture(page);
        checkPicture(second);
        assert.notDeepEqual(second.colours, first.colours, "the picture does not move");
        assert.deepEqual(problems, []);
        await page.close();
      });
    }
});

test("without a GPU the page chooses its 2-D path", async () => {
  // Chromium here draws WebGL2 with SwiftShader
  const { page, problems } = await openShow({ width: 640, height: 480 });
  await waitForFrames(page, 5);
  assert.equal(await page.evaluate(() => window.quavers.path), "2d");
  assert.deepEqual(problems, []);
  await page.close();
});

test("a lost WebGL2 context: the show goes on in 2-D, and back in WebGL2 when it is restored", async () => {
  const { page, problems } = await openShow({ width: 800, height: 600 }, 2, { query: "?path=webgl2" });
  await waitForFrames(page, 10);
  await page.evaluate(() => {
    const canvas = document.querySelector("#screen canvas");
    window.loseContext = canvas.getContext("webgl2").getExtension("WEBGL_lose_context");
    window.loseContext.loseContext();
  });
  await page.waitForFunction(() => window.quavers.path === "2d", null, { timeout: 10000 });
  await waitForMoreFrames(page, 10);
  const flat = await readPicture(page);
  assert.deepEqual(flat.canvas, [320, 200]);
  checkPicture(flat);
  await page.evaluate(() => window.loseContext.restoreContext());
  await page.waitForFunction(() => window.quavers.path === "webgl2", null, { timeout: 10000 });
  await waitForMoreFrames(page, 10);
  const restored = await readPicture(page);
  assert.deepEqual(restored.canvas, [1600, 1200]);
  checkPicture(restored);
  assert.notDeepEqual(restored.colours, flat.colours, "the picture does not move");
  assert.deepEqual(problems, []);
  await page.close();
});

test("the banner switches to text 2 and back while the show runs", async () => {
  const { page, problems } = await openShow({ width: 640, height: 480 });
  // 150 steps per text: at about 88 steps a second each shows within 4 s
  const seen = new Set();
  const deadline = Date.now() + 20000;
  while (seen.size < 2 && Date.now() < deadline) {
    await waitForMoreFrames(page, 5);
    seen.add(checkPicture(await readPicture(page)));
  }
  assert.deepEqual([...seen].sort(), [1, 2]);
  assert.deepEqual(problems, []);
  await page.close();
});

// The end of the show: exit code 0, the console got the three farewell
// lines in order and nothing else, and the page shows them as the text
// screen, with the bar.
async function checkFarewellScreen(page, messages) {
  assert.equal(await page.evaluate(() => window.quavers.exitCode), 0);
  assert.deepEqual(messages, farewell);
  const screen = await page.evaluate(() => {
    const text = document.getElementById("text");
    const rows = [...text.children].map((row) => {
      const cells = [];
      for (const span of row.children) {
        const style = getComputedStyle(span);
        for (const ch of span.textContent) cells.push({ ch, fg: style.color, bg: style.backgroundColor });
      }
      return { cells, width: row.getBoundingClientRect().width };
    });
    return { rows, hidden: text.hidden, pictureHidden: document.getElementById("screen").hidden };
  });
  assert.equal(screen.hidden, false, "the text screen is not shown");
  assert.equal(screen.pictureHidden, true, "the picture is still shown");
  assert.equal(screen.rows.length, 25);
  for (const row of screen.rows) assert.equal(row.cells.length, 80);
  const line = (row) => screen.rows[row].cells.map((c) => c.ch).join("");
  assert.equal(line(0), farewell[0].padEnd(80));
  assert.equal(line(1), " ".repeat(80));
  assert.equal(line(2), farewell[2].padEnd(80));
  for (let row = 3; row < 25; ++row) assert.equal(line(row), " ".repeat(80), `row ${row}`);
  // one width for every row: a monospace font
  assert.equal(screen.rows[0].width, screen.rows[2].width);
  // the bar: bright white on DAC entries 5 down to 0 (entry i = (0, 8i, 2i))
  const bar = [
    [0, 14, 5], [15, 29, 4], [30, 44, 3], [45, 59, 2], [60, 74, 1], [75, 79, 0],
  ];
  for (const [from, to, entry] of bar)
    for (let column = from; column <= to; ++column)
      assert.deepEqual(screen.rows[0].cells[column], { ch: line(0)[column], fg: white, bg: rgb(0, 8 * entry, 2 * entry) },
        `row 0, column ${column}`);
  // below it light grey on black
  const grey = rgb(42, 42, 42);
  for (let row = 1; row < 25; ++row)
    for (const cell of screen.rows[row].cells) assert.deepEqual([cell.fg, cell.bg], [grey, "rgb(0, 0, 0)"], `row ${row}`);
}

test("holding Esc ends the show with the farewell screen, and a reload starts it again", async () => {
  const { page, messages, problems } = await openShow({ width: 1280, height: 960 });
  await waitForFrames(page, 10);
  // what the browser itself would have done with each key (seen after the
  // page's own handling)
  await page.evaluate(() => {
    window.keysLeftToBrowser = [];
    window.addEventListener("keydown", (event) => {
      if (!event.defaultPrevented) window.keysLeftToBrowser.push(event.code);
    });
  });
  // other keys go to the show, which takes no notice of them
  for (const key of ["KeyA", "ArrowUp", "Space", "ShiftLeft", "Control+KeyB"]) await page.keyboard.press(key);
  await waitForMoreFrames(page, 10);
  assert.deepEqual(await page.evaluate(() => window.keysLeftToBrowser), ["ControlLeft", "KeyB"],
    "only the shortcut is left to the browser");
  assert.deepEqual(messages, [], "the console had lines before the end");
  await page.keyboard.down("Escape");
  await page.waitForFunction(() => window.quavers.ended, null, { timeout: 10000 });
  await page.keyboard.up("Escape");
  await checkFarewellScreen(page, messages);

  // keys are the browser's again
  await page.evaluate(() => (window.keysLeftToBrowser = []));
  await page.keyboard.press("Space");
  assert.deepEqual(await page.evaluate(() => window.keysLeftToBrowser), ["Space"]);
  assert.deepEqual(problems, []);

  await page.reload({ waitUntil: "load" });
  await waitForFrames(page, 10);
  checkPicture(await readPicture(page));
  assert.deepEqual(problems, []);
  await page.close();
});

test("a press and its release in one batch of events still end the show", async () => {
  const { page, messages, problems } = await openShow({ width: 640, height: 480 });
  await waitForFrames(page, 10);
  // both events in one task: no frame runs between them
  await page.evaluate(() => {
    for (const type of ["keydown", "keyup"])
      window.dispatchEvent(new KeyboardEvent(type, { code: "Escape", key: "Escape", bubbles: true }));
  });
  await page.waitForFunction(() => window.quavers.ended, null, { timeout: 10000 });
  await checkFarewellScreen(page, messages);
  assert.deepEqual(problems, []);
  await page.close();
});

// Touches through Chromium's input pipeline, as a touch screen gives them.
const touchSessions = new WeakMap();
async function touch(page, type, x, y) {
  if (!touchSessions.has(page)) touchSessions.set(page, await page.context().newCDPSession(page));
  await touchSessions.get(page).send("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : [{ x, y }] });
}

test("on a touch screen a finger held on the picture ends the show; a tap does not", async () => {
  const { page, messages, problems } = await openShow({ width: 800, height: 600 }, 1, { hasTouch: true });
  await waitForFrames(page, 10);
  assert.equal(await page.evaluate(() => document.getElementById("touch-hint").hidden), false,
    "no caption on a touch screen");
  // a short touch (200 ms) goes unnoticed
  await touch(page, "touchStart", 400, 300);
  await page.waitForTimeout(200);
  await touch(page, "touchEnd");
  await page.waitForTimeout(700);
  await waitForMoreFrames(page, 10);
  // a held one (800 ms) is a held Esc
  await touch(page, "touchStart", 400, 300);
  await page.waitForTimeout(800);
  await page.waitForFunction(() => window.quavers.ended, null, { timeout: 10000 });
  await touch(page, "touchEnd");
  await checkFarewellScreen(page, messages);
  assert.equal(await page.evaluate(() => document.getElementById("touch-hint").hidden), true);
  assert.deepEqual(problems, []);
  await page.close();
});

test("a double click toggles full screen", async () => {
  const { page, problems } = await openShow({ width: 640, height: 480 });
  await waitForFrames(page, 5);
  await page.dblclick("#screen");
  await page.waitForFunction(() => document.fullscreenElement === document.documentElement, null, { timeout: 5000 });
  await page.dblclick("#screen");
  await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 5000 });
  assert.equal(await page.evaluate(() => window.quavers.ended), false);
  assert.deepEqual(problems, []);
  await page.close();
});

test("F12 downloads the frame on screen as an indexed PNG with the show's palette and tall pixels", async () => {
  const { page, problems } = await openShow({ width: 640, height: 480 }, 1, { query: "?path=2d" });
  await waitForFrames(page, 10);
  const downloaded = page.waitForEvent("download", { timeout: 10000 });
  // in one task: read the picture on screen, and press F12
  const onScreen = await page.evaluate(() => {
    const canvas = document.querySelector("#screen canvas");
    const data = canvas.getContext("2d").getImageData(0, 0, 320, 200).data;
    const pixels = [];
    for (let i = 0; i < 64000; ++i) pixels.push((data[4 * i] << 16) | (data[4 * i + 1] << 8) | data[4 * i + 2]);
    for (const type of ["keydown", "keyup"])
      window.dispatchEvent(new KeyboardEvent(type, { code: "F12", key: "F12", bubbles: true }));
    return pixels;
  });
  const download = await downloaded;
  assert.match(download.suggestedFilename(), /^quavers-\d{8}-\d{6}-\d{3}\.png$/);
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "quavers-f12-")), download.suggestedFilename());
  await download.saveAs(file);
  const png = decodePng(fs.readFileSync(file));
  fs.rmSync(path.dirname(file), { recursive: true });
  assert.deepEqual([png.width, png.height, png.colourType], [320, 200, 3]);
  assert.deepEqual(png.physical, { x: 6, y: 5, unit: 0 });
  assert.equal(png.palette.length, 768);
  // the show's palette: the ramp (0, i >> 2, i >> 3) and white
  for (let i = 0; i < 256; ++i) {
    const [r, g, b] = i === 255 ? [63, 63, 63] : [0, i >> 2, i >> 3];
    assert.deepEqual([...png.palette.subarray(3 * i, 3 * i + 3)], [scale(r), scale(g), scale(b)], `entry ${i}`);
  }
  const colours = [...png.pixels].map((index) => (png.palette[3 * index] << 16) | (png.palette[3 * index + 1] << 8) | png.palette[3 * index + 2]);
  assert.ok(colours.every((c, i) => c === onScreen[i]), "the file is not the frame on screen");
  const shown = new Uint8Array(64000).map((_, i) => (png.pixels[i] === 255 ? 1 : 0));
  assert.ok(masks.some((mask) => mask.every((v, i) => v === shown[i])), "the white pixels are neither banner text");
  // the show goes on
  await waitForMoreFrames(page, 10);
  assert.deepEqual(problems, []);
  await page.close();
});

test("the one-file page quavers.html runs opened from disk", async () => {
  // alone in a folder, so that nothing else can be loaded beside it
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "quavers-single-"));
  fs.copyFileSync(path.join(site, "quavers.html"), path.join(folder, "quavers.html"));
  try {
    const url = pathToFileURL(path.join(folder, "quavers.html")).href;
    const { page, messages, problems } = await openShow({ width: 800, height: 600 }, 1, { url });
    await waitForFrames(page, 10);
    checkPicture(await readPicture(page));
    await page.keyboard.down("Escape");
    await page.waitForFunction(() => window.quavers.ended, null, { timeout: 10000 });
    await page.keyboard.up("Escape");
    await checkFarewellScreen(page, messages);
    assert.deepEqual(problems, []);
    await page.close();
  } finally {
    fs.rmSync(folder, { recursive: true });
  }
});
