// The one-file page in Firefox, opened from disk as a person who was sent
// quavers.html would open it. Headless Firefox here has no WebGL2, so this
// is also the page's own fall-back to the 2-D path.
//
// Reads QUAVERS_SITE and what test/show-checks.mjs reads from the
// environment (run-browser-tests.sh sets them).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { launchFirefox } from "./firefox.mjs";
import { decodePng } from "./png.mjs";
import { loadExpected, samplePicture, checkPicture, readPictureLayout, readTextScreen, checkTextScreen, need } from "./show-checks.mjs";

let expected;
let firefox;
let folder;

before(async () => {
  expected = loadExpected();
  // alone in a folder, so that nothing else can be loaded beside it
  folder = fs.mkdtempSync(path.join(os.tmpdir(), "quavers-single-"));
  fs.copyFileSync(path.join(need("QUAVERS_SITE"), "quavers.html"), path.join(folder, "quavers.html"));
  // 1600 x 1200: the picture in exact 5 x 6 blocks
  firefox = await launchFirefox({ width: 1600, height: 1200 });
});

after(async () => {
  if (firefox) await firefox.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

async function waitForMoreFrames(more) {
  const now = await firefox.evaluate(() => window.quavers.frames());
  await firefox.waitFor((n) => window.quavers && !window.quavers.ended && window.quavers.frames() >= n, now + more);
}

async function readPicture() {
  const layout = await firefox.evaluate(readPictureLayout);
  const shot = decodePng(await firefox.screenshot("#screen"));
  return { ...layout, ...samplePicture(shot), shot: [shot.width, shot.height] };
}

test("quavers.html opened from disk in Firefox: the show runs, and held Esc ends it with the farewell", async () => {
  await firefox.navigate(pathToFileURL(path.join(folder, "quavers.html")).href);
  // what the page writes to the console and any error it raises from here on
  await firefox.evaluate(() => {
    window.testLines = [];
    window.testProblems = [];
    const log = console.log.bind(console);
    console.log = (...parts) => {
      window.testLines.push(parts.join(" "));
      log(...parts);
    };
    window.addEventListener("error", (event) => window.testProblems.push(String(event.message)));
    window.addEventListener("unhandledrejection", (event) => window.testProblems.push(String(event.reason)));
  });
  await firefox.waitFor(() => window.quavers && window.quavers.frames() >= 10, undefined);

  const first = await readPicture();
  // no WebGL2 in this headless Firefox: the 2-D canvas, enlarged by the browser
  assert.deepEqual([first.path, first.canvas, first.box, first.shot, first.background], ["2d", [320, 200], { x: 0, y: 0, width: 1600, height: 1200 }, [1600, 1200], "rgb(0, 0, 0)"]);
  checkPicture(first, expected.masks);
  await waitForMoreFrames(10);
  const second = await readPicture();
  checkPicture(second, expected.masks);
  assert.notDeepEqual(second.colours, first.colours, "the picture does not move");
  assert.deepEqual(await firefox.evaluate(() => [document.hasFocus(), document.activeElement.id]), [true, "screen"]);

  await firefox.key("Escape", true);
  await firefox.waitFor(() => window.quavers.ended, undefined, 10000);
  await firefox.key("Escape", false);
  assert.equal(await firefox.evaluate(() => window.quavers.exitCode), 0);
  assert.deepEqual(await firefox.evaluate(() => window.testLines), expected.farewell);
  checkTextScreen(await firefox.evaluate(readTextScreen), expected.farewell);
  assert.deepEqual(await firefox.evaluate(() => window.testProblems), []);
});
