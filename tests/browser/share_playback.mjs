// The shared files in Debian's Chromium: a GIF from quavers-render plays
// at the show's pace (the image on screen at a few moments is the one the
// GIF's own timeline puts there), and the .mp4 and .webm videos play in a
// <video> element at their size and length. Each shows at 4:3 at its
// natural size, the PNG still too.
//   node share_playback.mjs DIR   (DIR holds show.gif, show.png, show.mp4, show.webm)
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "../../platform/web/node_modules/"));
const { chromium } = require("playwright-core");

const dir = process.argv[2];
const types = { ".gif": "image/gif", ".png": "image/png", ".mp4": "video/mp4", ".webm": "video/webm", ".html": "text/html" };
const server = http.createServer((req, res) => {
  const file = path.join(dir, path.basename(decodeURIComponent(req.url.split("?")[0])) || "index.html");
  if (!fs.existsSync(file)) return res.writeHead(404).end();
  res.writeHead(200, { "content-type": types[path.extname(file)] || "application/octet-stream" });
  fs.createReadStream(file).pipe(res);
});
fs.writeFileSync(path.join(dir, "index.html"), "<!doctype html><body style='margin:0'></body>");
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const base = `http://127.0.0.1:${server.address().port}/`;

const browser = await chromium.launch({
  executablePath: process.env.QUAVERS_CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--autoplay-policy=no-user-gesture-required",
         "--force-color-profile=srgb"],
});
let failures = 0;
const fail = (why) => { console.log(`FAIL ${why}`); failures++; };
try {
  const page = await browser.newPage();
  await page.goto(base);

  // The GIF: its timeline from the file (ImageDecoder), then the <img> as
  // shown at moments after it loaded, matched to the timeline's images.
  // The still and the GIF as the page lays them out at their natural size:
  // 4:3, the size the render tool writes by default.
  for (const [name, width, height] of [["show.png", 1600, 1200], ["show.gif", 640, 480]]) {
    const box = await page.evaluate(async (name) => {
      const img = new Image();
      const loaded = new Promise((ok, no) => { img.onload = ok; img.onerror = no; });
      img.src = name;
      document.body.appendChild(img);
      await loaded;
      const r = img.getBoundingClientRect();
      const shown = { natural: [img.naturalWidth, img.naturalHeight], box: [r.width, r.height] };
      img.remove();
      return shown;
    }, name);
    console.log(`${name}: natural ${box.natural.join(" x ")}, laid out ${box.box.join(" x ")}`);
    if (box.natural[0] !== width || box.natural[1] !== height) fail(`${name} is ${box.natural.join(" x ")}`);
    if (box.box[0] * 3 !== box.box[1] * 4) fail(`${name} shows at ${box.box.join(" x ")}, not 4:3`);
  }

  const gif = await page.evaluate(async () => {
    const hash = (ctx) => {
      const d = ctx.getImageData(0, 0, ctx.canvas.width, ctx.canvas.height).data;
      let h = 2166136261;
      for (let i = 0; i < d.length; i += 4) h = Math.imul(h ^ (d[i] | (d[i + 1] << 8) | (d[i + 2] << 16)), 16777619);
      return h >>> 0;
    };
    const data = await (await fetch("show.gif")).arrayBuffer();
    const decoder = new ImageDecoder({ data, type: "image/gif" });
    await decoder.tracks.ready;
    const first = (await decoder.decode({ frameIndex: 0 })).image;
    const canvas = document.createElement("canvas");
    canvas.width = first.displayWidth; canvas.height = first.displayHeight;
    first.close();
    const ctx = canvas.getContext("2d", { willReadFrequently: true });
    const count = decoder.tracks.selectedTrack.frameCount;
    const starts = new Map();  // hash -> start times (s)
    let t = 0;
    for (let i = 0; i < count; i++) {
      const { image } = await decoder.decode({ frameIndex: i });
      ctx.drawImage(image, 0, 0);
      const h = hash(ctx);
      if (!starts.has(h)) starts.set(h, []);
      starts.get(h).push([t, t + image.duration / 1e6]);
      t += image.duration / 1e6;
      image.close();
    }
    const img = new Image();
    const loaded = new Promise((ok) => (img.onload = ok));
    img.src = "show.gif";
    document.body.appendChild(img);
    await loaded;
    window.gifStart = performance.now();
    window.gifStarts = starts;
    window.gifHash = async (png) => {
      const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${png}`)).blob());
      ctx.drawImage(bitmap, 0, 0);
      return window.gifStarts.get(hash(ctx)) || null;
    };
    return { length: t, count };
  });
  // Chromium draws an animated image's first frame into a canvas, so the
  // picture on screen is taken as a screenshot, between two clock readings.
  const now = () => page.evaluate(() => (performance.now() - window.gifStart) / 1000);
  gif.samples = [];
  for (const at of [1.0, 3.0, 5.0, 7.0, 9.0]) {
    while ((await now()) < at) await page.waitForTimeout(20);
    const before = await now();
    const shot = (await page.locator("img").screenshot()).toString("base64");
    const after = await now();
    gif.samples.push({ before, after, spans: await page.evaluate((png) => window.gifHash(png), shot) });
  }
  console.log(`GIF: ${gif.count} images, ${gif.length.toFixed(3)} s by its delays`);
  if (Math.abs(gif.length - 10) > 0.02) fail(`the GIF lasts ${gif.length} s, not 10`);
  // The animation starts somewhere around the load event (before it, while
  // a large file is still arriving), so the GIF's
  // time runs ahead of the page's clock by an offset of its own; at the
  // show's pace that offset stays put (the 46 s GIF of 1/100 s delays,
  // played as 1/10 s, would fall seconds behind).
  const tolerance = 0.1;
  const window = (s, [a, b]) => [a - s.after - tolerance, b - s.before + tolerance];
  let offset = null;
  for (const s of gif.samples) {
    console.log(`  ${s.before.toFixed(3)}-${s.after.toFixed(3)} s: ${s.spans ? s.spans.map(([a, b]) => `${a.toFixed(2)}-${b.toFixed(2)}`).join(" ") : "no image of the GIF"}`);
    if (!s.spans) { fail(`at ${s.before.toFixed(2)} s the screen shows no image of the GIF`); continue; }
    if (offset === null) {
      // the first sample fixes the offset: its picture's span nearest the clock
      const [lo, hi] = s.spans.map((span) => window(s, span)).sort((x, y) => Math.abs(x[0] + x[1]) - Math.abs(y[0] + y[1]))[0];
      offset = (lo + hi) / 2;
      console.log(`  the GIF runs ${offset.toFixed(3)} s ahead of the page's clock`);
    } else if (!s.spans.some((span) => { const [lo, hi] = window(s, span); return lo <= offset + tolerance && offset - tolerance <= hi; })) {
      fail(`at ${s.before.toFixed(2)} s the GIF shows an image from elsewhere in its timeline`);
    }
  }

  // The videos: playable, at their size, and their length plays out.
  // Chromium gives a video's size with its pixel aspect applied: 4:3.
  for (const [name, width, height] of [["show.mp4", 1600, 1200], ["show.webm", 320, 240]]) {
    const v = await page.evaluate(async ({ name }) => {
      const video = document.createElement("video");
      video.muted = true;
      const type = name.endsWith(".mp4") ? 'video/mp4; codecs="avc1.640028"' : 'video/webm; codecs="vp9"';
      const canPlay = video.canPlayType(type);
      const ready = new Promise((ok) => { video.onloadedmetadata = () => ok(true); video.onerror = () => ok(false); });
      video.src = name;
      document.body.appendChild(video);
      if (!(await ready)) return { canPlay, error: video.error ? video.error.message || String(video.error.code) : "no metadata" };
      const t0 = performance.now();
      const ended = new Promise((ok) => (video.onended = ok));
      await video.play();
      await Promise.race([ended, new Promise((ok) => setTimeout(ok, 15000))]);
      return { canPlay, width: video.videoWidth, height: video.videoHeight, duration: video.duration,
               ended: video.ended, played: (performance.now() - t0) / 1000,
               frames: video.getVideoPlaybackQuality().totalVideoFrames };
    }, { name });
    console.log(`${name}: ${JSON.stringify(v)}`);
    if (v.error) { fail(`${name} does not play: ${v.error}`); continue; }
    if (v.width !== width || v.height !== height) fail(`${name} is ${v.width} x ${v.height}`);
    if (!v.ended || Math.abs(v.duration - 2) > 0.05) fail(`${name} did not play its 2 s`);
  }
} finally {
  await browser.close();
  server.close();
}
console.log(failures ? `${failures} failed` : "all passed");
process.exit(failures ? 1 : 0);
