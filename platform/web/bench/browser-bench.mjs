// What the show's page costs in headless Chromium, against a bare page.
//   node bench/browser-bench.mjs SITE_FOLDER [SECONDS] [ROUNDS]
// In each round, one after the other in a fresh tab (1280 x 960): the show
// on the path it chooses itself, the show on its WebGL2 path even where
// that is drawn in software (?path=webgl2) and reference.html, a page that
// only puts a changing 320 x 200 picture into a 320 x 200 canvas at each
// display refresh. For each it measures the CPU
// time of all Chromium's processes over SECONDS (8) after a 2 s settle;
// the rounds (5) alternate the pages so that other load on the machine
// falls on all of them alike, and the report gives medians.
//
// For the show it also reports frames shown and steps taken per second
// (the PC runs 70.086 frames and 70.086 + 18.2065 = 88.29 steps a second),
// display refreshes and paints per second, and the wasm's own time per
// frame.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { serve, launch } from "../test/harness.mjs";

const site = process.argv[2];
const seconds = Number(process.argv[3] || 8);
const rounds = Number(process.argv[4] || 5);
if (!site || !(seconds > 0) || !(rounds >= 1)) {
  console.error("usage: node bench/browser-bench.mjs SITE_FOLDER [SECONDS] [ROUNDS]");
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const ticksPerSecond = 100; // USER_HZ, the unit of /proc/PID/stat's times

// utime + stime of every process below root (not root itself), in ticks.
function processTimes(root) {
  const parent = new Map();
  const times = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${name}/stat`, "latin1");
    } catch {
      continue; // gone meanwhile
    }
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    parent.set(Number(name), Number(fields[1]));
    times.set(Number(name), Number(fields[11]) + Number(fields[12]));
  }
  const inTree = (pid) => {
    for (let p = parent.get(pid); p > 1; p = parent.get(p)) if (p === root) return true;
    return false;
  };
  const result = new Map();
  for (const [pid, t] of times) if (inTree(pid)) result.set(pid, t);
  return result;
}

// CPU used by the tree between two readings, as a share of one core.
function cpuShare(before, after, elapsedS) {
  let ticks = 0;
  for (const [pid, t] of after) ticks += t - (before.get(pid) ?? 0);
  return ticks / ticksPerSecond / elapsedS;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const showServer = await serve(site);
const referenceServer = await serve(here);
const browser = await launch();
// Chromium and all its helpers run below this process.
const root = process.pid;

async function measure(url, isShow) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  try {
    await page.goto(url, { waitUntil: "load" });
    if (isShow) await page.waitForFunction(() => window.quavers && window.quavers.frames() >= 20, null, { timeout: 30000 });
    await page.evaluate(() => {
      window.benchRefreshes = 0;
      const count = () => {
        ++window.benchRefreshes;
        requestAnimationFrame(count);
      };
      requestAnimationFrame(count);
    });
    await page.waitForTimeout(2000);
    const read = () =>
      page.evaluate(() => ({
        at: performance.now(),
        refreshes: window.benchRefreshes,
        ...(window.quavers
          ? {
              frames: window.quavers.frames(),
              steps: window.quavers.steps(),
              paints: window.quavers.paints(),
              workMs: window.quavers.workMs(),
              path: window.quavers.path,
            }
          : {}),
      }));
    const start = await read();
    const cpuStart = processTimes(root);
    const wallStart = performance.now();
    await page.waitForTimeout(seconds * 1000);
    const cpuEnd = processTimes(root);
    const wall = (performance.now() - wallStart) / 1000;
    const end = await read();
    if (errors.length) throw new Error(`${url} reported errors: ${errors.join("; ")}`);
    const elapsed = (end.at - start.at) / 1000;
    const result = { cpu: cpuShare(cpuStart, cpuEnd, wall), refreshes: (end.refreshes - start.refreshes) / elapsed };
    if (isShow) {
      const frames = end.frames - start.frames;
      Object.assign(result, {
        path: end.path,
        frames: frames / elapsed,
        steps: (end.steps - start.steps) / elapsed,
        paints: (end.paints - start.paints) / elapsed,
        workMs: (end.workMs - start.workMs) / frames,
      });
    }
    return result;
  } finally {
    await page.close();
  }
}

const pages = [
  { name: "show", url: showServer.url, show: true },
  { name: "show, WebGL2 asked for", url: showServer.url + "?path=webgl2", show: true },
  { name: "reference", url: referenceServer.url + "reference.html", show: false },
];
const results = new Map(pages.map((p) => [p.name, []]));
try {
  for (let round = 1; round <= rounds; ++round) {
    const line = [];
    for (const p of pages) {
      const r = await measure(p.url, p.show);
      results.get(p.name).push(r);
      line.push(`${p.name} ${(100 * r.cpu).toFixed(1)} %` + (p.show ? ` ${r.frames.toFixed(2)} f/s` : ""));
    }
    console.error(`round ${round}: ${line.join(", ")}`);
  }
  const reference = results.get("reference");
  const pct = (v) => `${(100 * v).toFixed(1)} %`;
  console.log(`web bench: ${rounds} rounds of ${seconds} s per page, alternated, 1280 x 960, headless Chromium ${browser.version()}`);
  console.log(`  reference page   CPU ${pct(median(reference.map((r) => r.cpu)))} of a core (all Chromium processes), ` +
    `refreshes ${median(reference.map((r) => r.refreshes)).toFixed(2)} /s`);
  for (const p of pages.filter((p) => p.show)) {
    const rs = results.get(p.name);
    const m = (key) => median(rs.map((r) => r[key]));
    const ratio = median(rs.map((r, i) => r.cpu / reference[i].cpu));
    console.log(`  ${p.name} (${rs[0].path ?? "?"})`);
    console.log(`    CPU              ${pct(m("cpu"))} of a core; ratio to the reference ${ratio.toFixed(2)} (median of the rounds' ratios)`);
    console.log(`    frames shown     ${m("frames").toFixed(2)} /s   (PC: 70.09)`);
    console.log(`    steps taken      ${m("steps").toFixed(2)} /s   (PC: 88.29)`);
    console.log(`    display refreshes ${m("refreshes").toFixed(2)} /s, paints ${m("paints").toFixed(2)} /s`);
    console.log(`    wasm per frame   ${m("workMs").toFixed(3)} ms`);
  }
} finally {
  await browser.close();
  await showServer.close();
  await referenceServer.close();
}
