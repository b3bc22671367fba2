import fs from "node:fs";
import { serve, launch } from "./test/harness.mjs";
const server = await serve("../../build/dev/web-wasm/site");
const ref = await serve("bench");
const browser = await launch();
function snap() {
  const m = new Map();
  for (const n of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(n)) continue;
    try {
      const s = fs.readFileSync(`/proc/${n}/stat`, "latin1");
      const f = s.slice(s.lastIndexOf(")") + 2).split(" ");
      const cmd = fs.readFileSync(`/proc/${n}/cmdline`, "latin1");
      if (!cmd.includes("chromium")) continue;
      const type = (cmd.match(/--type=([a-z-]+)/) || [0, "browser"])[1] + (cmd.match(/--utility-sub-type=([a-zA-Z.]+)/) || [0, ""])[1];
      m.set(n, { type, t: Number(f[11]) + Number(f[12]) });
    } catch {}
  }
  return m;
}
for (let r = 0; r < 2; ++r)
for (const url of [server.url + "?path=2d", ref.url + "reference.html"]) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
  await page.goto(url); await page.waitForTimeout(2000);
  const a = snap(); await page.waitForTimeout(8000); const b = snap();
  const by = {};
  for (const [pid, v] of b) by[v.type] = (by[v.type] || 0) + v.t - (a.get(pid)?.t || 0);
  console.log(url.slice(-20), JSON.stringify(by));
  await page.close();
}
await browser.close(); await server.close(); await ref.close();
