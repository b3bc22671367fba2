// The show's web page in headless Chromium, served on loopback.
//
// Reads from the environment (run-browser-tests.sh sets them):
//   QUAVERS_SITE      the built page's folder
//   QUAVERS_TEXT1     a headless frame (64000 palette indices) showing banner text 1
//   QUAVERS_TEXT2     the same for banner text 2
//   QUAVERS_FAREWELL  the headless run's standard output: the farewell lines
//   QUAVERS_BOARD_TEXT1, QUAVERS_BOARD_TEXT2, QUAVERS_BOARD_FAREWELL
//                     the same for the board "MY BBS", "555-1234"
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { serve, launch } from "./harness.mjs";
import { decodePng } from "./png.mjs";
import { loadExpected, samplePicture, checkPicture as checkShown, readPictureLayout, readTextScreen, checkTextScreen, need, scale } from "./show-checks.mjs";

let site;
let browser;
let server;
let masks;
let farewell;
let board;

before(async () => {
  site = need("QUAVERS_SITE");
  ({ masks, farewell } = loadExpected());
  board = loadExpected("QUAVERS_BOARD_");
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

// The picture as the page shows it on the screen: a screenshot of the
// picture's box in device pixels, sampled back to 320 x 200.
async function readPicture(page) {
  const layout = await page.evaluate(readPictureLayout);
  const shot = decodePng(await page.screenshot({ clip: layout.box, animations: "allow", caret: "initial" }));
  const { colours, uneven } = samplePicture(shot);
  const box = { left: layout.box.x, top: layout.box.y, width: layout.box.width, height: layout.box.height };
  return { ...layout, box, colours, uneven, shot: [shot.width, shot.height] };
}

const checkPicture = (picture) => checkShown(picture, masks);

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
  checkTextScreen(await page.evaluate(readTextScreen), farewell);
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

// A board in the address: both banner texts and the farewell are the
// board's; values out of the rule are passed over for the show's own.
for (const c of [
  { what: "the board in the address", query: "quavers.html?name=My%20BBS&number=555-1234", own: false },
  { what: "values out of the rule", query: "?name=%C3%84RGER&number=555-1234-5678%0A", own: true },
]) {
  test(`${c.what}: its banner texts and farewell`, async () => {
    const expected = c.own ? { masks, farewell } : board;
    const { page, messages, problems } = await openShow({ width: 640, height: 480 }, 1, { query: c.query });
    const seen = new Set();
    // text 2 comes after 150 steps, at most about 8 s
    for (let tries = 0; tries < 60 && seen.size < 2; ++tries) {
      await waitForMoreFrames(page, 20);
      seen.add(checkShown(await readPicture(page), expected.masks));
    }
    assert.deepEqual([...seen].sort(), [1, 2]);
    await page.keyboard.down("Escape");
    await page.waitForFunction(() => window.quavers.ended, null, { timeout: 10000 });
    await page.keyboard.up("Escape");
    assert.equal(await page.evaluate(() => window.quavers.exitCode), 0);
    assert.deepEqual(messages, expected.farewell);
    checkTextScreen(await page.evaluate(readTextScreen), expected.farewell);
    assert.deepEqual(problems, []);
    await page.close();
  });
}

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
