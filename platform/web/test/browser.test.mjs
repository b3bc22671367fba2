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
import { serve, launch } from "./harness.mjs";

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
async function openShow(viewport, deviceScaleFactor = 1) {
  const page = await browser.newPage({ viewport, deviceScaleFactor });
  const messages = [];
  const problems = [];
  page.on("console", (message) => {
    messages.push(message.text());
    if (message.type() === "error") problems.push(`console error: ${message.text()}`);
  });
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("requestfailed", (request) => problems.push(`request failed: ${request.url()}`));
  page.on("response", (response) => {
    if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`);
  });
  await page.goto(server.url, { waitUntil: "load", timeout: 30000 });
  return { page, messages, problems };
}

async function waitForFrames(page, count) {
  await page.waitForFunction((n) => window.quavers && !window.quavers.ended && window.quavers.frames() >= n, count, {
    timeout: 30000,
  });
}

// The picture on the visible canvas, brought back to 320 x 200: each
// picture pixel must be a uniform block of the enlargement. Returns the
// CSS colour of every pixel and the canvas's layout.
async function readPicture(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const across = canvas.width / 320;
    const down = canvas.height / 200;
    // read a copy: reading the page's own canvas back would slow it down
    const copy = document.createElement("canvas");
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext("2d", { willReadFrequently: true });
    context.drawImage(canvas, 0, 0);
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const colours = new Array(64000);
    let uneven = 0;
    for (let y = 0; y < 200; ++y)
      for (let x = 0; x < 320; ++x) {
        const first = (y * down * canvas.width + x * across) * 4;
        for (let v = 0; v < down; ++v)
          for (let u = 0; u < across; ++u) {
            const at = ((y * down + v) * canvas.width + x * across + u) * 4;
            if (data[at] !== data[first] || data[at + 1] !== data[first + 1] || data[at + 2] !== data[first + 2]) ++uneven;
          }
        colours[y * 320 + x] = `rgb(${data[first]}, ${data[first + 1]}, ${data[first + 2]})`;
      }
    const box = canvas.getBoundingClientRect();
    return {
      colours,
      uneven,
      width: canvas.width,
      height: canvas.height,
      hidden: canvas.hidden,
      box: { left: box.left, top: box.top, width: box.width, height: box.height },
      page: { width: window.innerWidth, height: window.innerHeight },
      background: getComputedStyle(document.body).backgroundColor,
    };
  });
}

// The checks every picture of the show passes.
function checkPicture(picture) {
  assert.equal(picture.hidden, false, "the canvas is hidden");
  assert.ok(Number.isInteger(picture.width / 320) && Number.isInteger(picture.height / 200),
    `canvas ${picture.width} x ${picture.height} is no whole multiple of 320 x 200`);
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

test("the page shows the notes and a banner text in the show's colours, 4:3 and centred", async (t) => {
  // 1600 x 1200 holds the picture in exact 5 x 6 blocks; 1280 x 720 takes
  // the largest 4:3 box, 960 x 720, from a whole-multiple canvas.
  const cases = [
    { viewport: { width: 1600, height: 1200 }, box: { width: 1600, height: 1200 }, canvas: [1600, 1200] },
    { viewport: { width: 1280, height: 720 }, box: { width: 960, height: 720 }, canvas: [960, 800] },
    { viewport: { width: 700, height: 900 }, box: { width: 700, height: 525 }, canvas: [960, 600] },
    // two device pixels to the CSS pixel: exact blocks again
    { viewport: { width: 800, height: 600 }, scale: 2, box: { width: 800, height: 600 }, canvas: [1600, 1200] },
  ];
  for (const c of cases) {
    await t.test(`${c.viewport.width} x ${c.viewport.height} x ${c.scale || 1}`, async () => {
      const { page, problems } = await openShow(c.viewport, c.scale);
      await waitForFrames(page, 20);
      const first = await readPicture(page);
      checkPicture(first);
      assert.deepEqual([first.width, first.height], c.canvas);
      assert.deepEqual({ width: first.box.width, height: first.box.height }, c.box);
      assert.equal(first.box.left * 2 + first.box.width, first.page.width, "not centred across");
      assert.equal(first.box.top * 2 + first.box.height, first.page.height, "not centred down");
      assert.equal(first.background, "rgb(0, 0, 0)");
      // the keyboard goes to the show without a click
      assert.deepEqual(await page.evaluate(() => [document.hasFocus(), document.activeElement.id]), [true, "screen"]);
      // a moment later the notes have moved on
      const frames = await page.evaluate(() => window.quavers.frames());
      await waitForFrames(page, frames + 10);
      const second = await readPicture(page);
      checkPicture(second);
      assert.notDeepEqual(second.colours, first.colours, "the picture does not move");
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});

test("the banner switches to text 2 and back while the show runs", async () => {
  const { page, problems } = await openShow({ width: 640, height: 480 });
  // 150 steps per text: at about 88 steps a second each shows within 4 s
  const seen = new Set();
  const deadline = Date.now() + 20000;
  while (seen.size < 2 && Date.now() < deadline) {
    await waitForFrames(page, (await page.evaluate(() => window.quavers.frames())) + 5);
    seen.add(checkPicture(await readPicture(page)));
  }
  assert.deepEqual([...seen].sort(), [1, 2]);
  assert.deepEqual(problems, []);
  await page.close();
});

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
  const frames = await page.evaluate(() => window.quavers.frames());
  await waitForFrames(page, frames + 10);
  assert.deepEqual(await page.evaluate(() => window.keysLeftToBrowser), ["ControlLeft", "KeyB"],
    "only the shortcut is left to the browser");
  assert.deepEqual(messages, [], "the console had lines before the end");
  await page.keyboard.down("Escape");
  await page.waitForFunction(() => window.quavers.ended, null, { timeout: 10000 });
  await page.keyboard.up("Escape");
  assert.equal(await page.evaluate(() => window.quavers.exitCode), 0);

  // the console got the three lines, in order, and nothing else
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
    return { rows, hidden: text.hidden, canvasHidden: document.getElementById("screen").hidden };
  });
  assert.equal(screen.hidden, false, "the text screen is not shown");
  assert.equal(screen.canvasHidden, true, "the picture is still shown");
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
