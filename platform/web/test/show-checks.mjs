// What every browser's test of the page checks, whichever browser drives it:
// the expected banners and farewell (made by the headless host), the
// picture as the screen shows it, and the farewell's text screen.
//
// Reads from the environment (run-browser-tests.sh sets them):
//   QUAVERS_TEXT1     a headless frame (64000 palette indices) showing banner text 1
//   QUAVERS_TEXT2     the same for banner text 2
//   QUAVERS_FAREWELL  the headless run's standard output: the farewell lines
import assert from "node:assert/strict";
import fs from "node:fs";

export function need(name) {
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

// The two banner masks and the three farewell lines.
export function loadExpected(prefix = "QUAVERS_") {
  const masks = [whiteMask(need(prefix + "TEXT1")), whiteMask(need(prefix + "TEXT2"))];
  assert.ok(masks[0].some((v) => v) && masks[1].some((v) => v), "the headless frames show no banner");
  const farewell = fs.readFileSync(need(prefix + "FAREWELL"), "latin1").split("\r\n");
  assert.equal(farewell.pop(), "", "the farewell does not end with CR LF");
  assert.equal(farewell.length, 3);
  return { masks, farewell };
}

export const scale = (v) => Math.round((v * 255) / 63);
// A DAC entry's colour as CSS writes it.
export const rgb = (r, g, b) => `rgb(${scale(r)}, ${scale(g)}, ${scale(b)})`;

// The show's palette: the ramp of entries 0..254 and white.
const showColours = new Set();
for (let i = 0; i < 255; ++i) showColours.add(rgb(0, i >> 2, i >> 3));
export const white = rgb(63, 63, 63);

// The picture in a screenshot of exactly its box (a decoded PNG), brought
// back to 320 x 200 by reading the centre of each picture pixel's place.
// Where the box is a whole multiple of 320 x 200 every picture pixel must
// also be a uniform block: uneven counts the device pixels that are not.
export function samplePicture(shot) {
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
  return { colours, uneven };
}

// The checks every picture of the show passes: shown, nearest-neighbour,
// every pixel in the show's palette, the white ones exactly one of the
// banner texts, the notes lit. Returns the banner text shown (1 or 2).
export function checkPicture(picture, masks) {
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

// Runs in the page (self-contained): where the picture is and how it is
// drawn.
export function readPictureLayout() {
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
}

// Runs in the page (self-contained): the text screen's cells as shown.
export function readTextScreen() {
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
}

// The farewell as the page shows it (readTextScreen): the picture gone,
// 25 rows of 80 cells, the farewell's lines, the bar under the first.
export function checkTextScreen(screen, farewell) {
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
