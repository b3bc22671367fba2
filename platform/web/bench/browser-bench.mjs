// The show in headless Chromium for ten seconds: how fast it runs.
//   node bench/browser-bench.mjs SITE_FOLDER [SECONDS]
// Reports frames shown and steps taken per second (the PC runs 70.086
// frames and 70.086 + 18.2065 = 88.29 steps a second), the page's display
// refreshes and canvas paints per second, and the wasm's own time per frame
// (composing a frame, between two retrace waits) with the frame rate that
// time alone would allow.
import { serve, launch } from "../test/harness.mjs";

const site = process.argv[2];
const seconds = Number(process.argv[3] || 10);
if (!site || !(seconds > 0)) {
  console.error("usage: node bench/browser-bench.mjs SITE_FOLDER [SECONDS]");
  process.exit(2);
}

const server = await serve(site);
const browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  await page.goto(server.url, { waitUntil: "load" });
  await page.waitForFunction(() => window.quavers && window.quavers.frames() >= 20, null, { timeout: 30000 });
  // count the display refreshes the page gets
  await page.evaluate(() => {
    window.benchRefreshes = 0;
    const count = () => {
      ++window.benchRefreshes;
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
  });
  const read = () =>
    page.evaluate(() => ({
      at: performance.now(),
      frames: window.quavers.frames(),
      steps: window.quavers.steps(),
      paints: window.quavers.paints(),
      workMs: window.quavers.workMs(),
      refreshes: window.benchRefreshes,
    }));
  const start = await read();
  await page.waitForTimeout(seconds * 1000);
  const end = await read();
  if (errors.length) throw new Error(`the page reported errors: ${errors.join("; ")}`);
  const elapsed = (end.at - start.at) / 1000;
  const frames = end.frames - start.frames;
  const perFrameMs = (end.workMs - start.workMs) / frames;
  const rate = (n) => (n / elapsed).toFixed(2);
  console.log(`web bench: ${elapsed.toFixed(2)} s in headless Chromium (${await browser.version()})`);
  console.log(`  frames shown     ${rate(frames)} /s   (PC: 70.09)`);
  console.log(`  steps taken      ${rate(end.steps - start.steps)} /s   (PC: 88.29)`);
  console.log(`  display refreshes ${rate(end.refreshes - start.refreshes)} /s`);
  console.log(`  canvas paints    ${rate(end.paints - start.paints)} /s`);
  console.log(`  wasm per frame   ${perFrameMs.toFixed(3)} ms   (${(1000 / perFrameMs).toFixed(0)} frames/s if unpaced)`);
} finally {
  await browser.close();
  await server.close();
}
