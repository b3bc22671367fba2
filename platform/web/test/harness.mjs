// What the browser tests and the benchmark share: the page's static file
// server (on a free loopback port) and Debian's Chromium, launched by
// playwright-core.
import fs from "node:fs";
import { chromium } from "playwright-core";

export { serve } from "../serve.mjs";

export const chromiumPath = process.env.QUAVERS_CHROMIUM || "/usr/bin/chromium";

// Headless Chromium from Debian (playwright-core gives it a fresh profile
// of its own); nothing is downloaded.
export async function launch() {
  if (!fs.existsSync(chromiumPath)) throw new Error(`no browser at ${chromiumPath} (scripts/deps/web.txt installs chromium)`);
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    timeout: 60000,
    args: [
      "--no-sandbox",
      // as on a machine without a GPU: the compositor draws in software,
      // and WebGL runs on SwiftShader (which Chromium offers only on request)
      "--disable-gpu",
      "--enable-unsafe-swiftshader",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      // more flags from the environment, e.g. --disable-frame-rate-limit to
      // see the show on a screen far faster than 60 Hz
      ...(process.env.QUAVERS_CHROMIUM_ARGS || "").split(" ").filter(Boolean),
    ],
  });
}
