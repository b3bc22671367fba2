// Debian's Firefox (firefox-esr), headless, driven over its own remote
// protocol (Marionette: length-prefixed JSON on a loopback socket), so that
// the tests need nothing beyond the browser and Node.js itself.
//
//   const firefox = await launchFirefox();
//   await firefox.navigate(url);
//   await firefox.evaluate(() => document.title);
//   ...
//   await firefox.close();
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { spawn } from "node:child_process";

export const firefoxPath = process.env.QUAVERS_FIREFOX || "/usr/bin/firefox-esr";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// A time limit to race against: it does not keep Node running on its own.
const limit = (ms) => new Promise((resolve) => setTimeout(resolve, ms).unref());

// The key values of the W3C actions for the keys the tests press.
export const keys = { Escape: "\uE00C" };

export async function launchFirefox({ width = 1280, height = 960 } = {}) {
  if (!fs.existsSync(firefoxPath)) throw new Error(`no browser at ${firefoxPath} (scripts/deps/web.txt installs firefox-esr)`);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "quavers-firefox-"));
  // a free port, written to MarionetteActivePort in the profile; nothing
  // fetched from the network
  const prefs = {
    "marionette.port": 0,
    "app.update.disabledForTesting": true,
    "browser.shell.checkDefaultBrowser": false,
    "browser.startup.homepage_override.mstone": "ignore",
    "datareporting.policy.dataSubmissionEnabled": false,
    "toolkit.telemetry.reportingpolicy.firstRun": false,
    "services.settings.server": "data:,",
    "network.connectivity-service.enabled": false,
    "network.captive-portal-service.enabled": false,
  };
  fs.writeFileSync(path.join(profile, "user.js"),
    Object.entries(prefs).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`).join(""));
  const log = [];
  const child = spawn(firefoxPath, ["--headless", "--marionette", "--no-remote", "-profile", profile, "about:blank"], {
    stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, MOZ_HEADLESS: "1" },
  });
  const keep = (data) => log.push(String(data));
  child.stdout.on("data", keep);
  child.stderr.on("data", keep);
  const exited = new Promise((resolve) => child.on("exit", resolve));
  const cleanUp = () => fs.rmSync(profile, { recursive: true, force: true });
  const fail = async (why) => {
    child.kill("SIGKILL");
    await exited;
    cleanUp();
    throw new Error(`${why}; Firefox said:\n${log.join("").slice(-4000)}`);
  };

  let port = 0;
  for (let waited = 0; !port; waited += 100) {
    if (child.exitCode !== null) await fail(`Firefox ended (${child.exitCode}) before it listened`);
    if (waited > 60000) await fail("Firefox did not listen within 60 s");
    await sleep(100);
    try {
      port = Number(fs.readFileSync(path.join(profile, "MarionetteActivePort"), "utf8"));
    } catch {
      // not yet written
    }
  }

  const socket = net.connect(port, "127.0.0.1");
  let pending = Buffer.alloc(0);
  const waiting = new Map();
  let nextId = 0;
  let hello;
  const greeted = new Promise((resolve) => (hello = resolve));
  socket.on("data", (data) => {
    pending = Buffer.concat([pending, data]);
    for (;;) {
      const colon = pending.indexOf(0x3a);
      if (colon < 0) return;
      const length = Number(pending.subarray(0, colon).toString("latin1"));
      if (pending.length < colon + 1 + length) return;
      const message = JSON.parse(pending.subarray(colon + 1, colon + 1 + length).toString("utf8"));
      pending = pending.subarray(colon + 1 + length);
      if (!Array.isArray(message)) {
        hello(message);
        continue;
      }
      const [, id, error, result] = message;
      const call = waiting.get(id);
      waiting.delete(id);
      if (!call) continue;
      if (error) call.reject(new Error(`${call.name}: ${error.error}: ${error.message}`));
      else call.resolve(result);
    }
  });
  socket.on("error", (error) => {
    for (const call of waiting.values()) call.reject(error);
    waiting.clear();
  });
  if (!(await Promise.race([greeted.then(() => true), limit(30000).then(() => false)])))
    await fail("Firefox's remote protocol did not greet within 30 s");

  function send(name, parameters = {}) {
    const id = ++nextId;
    const text = JSON.stringify([0, id, name, parameters]);
    socket.write(`${Buffer.byteLength(text)}:${text}`);
    return new Promise((resolve, reject) => waiting.set(id, { name, resolve, reject }));
  }
  const value = (result) => (result && typeof result === "object" && "value" in result ? result.value : result);

  const session = await send("WebDriver:NewSession", {
    capabilities: { alwaysMatch: { pageLoadStrategy: "normal", timeouts: { pageLoad: 30000, script: 30000 } } },
  });

  // The window's inner size (the page's viewport) made width x height.
  async function setViewport(w, h) {
    for (let attempt = 0; attempt < 3; ++attempt) {
      const [iw, ih] = await evaluate(() => [window.innerWidth, window.innerHeight]);
      if (iw === w && ih === h) return;
      const rect = value(await send("WebDriver:GetWindowRect"));
      await send("WebDriver:SetWindowRect", { width: rect.width + w - iw, height: rect.height + h - ih });
    }
    const [iw, ih] = await evaluate(() => [window.innerWidth, window.innerHeight]);
    if (iw !== w || ih !== h) throw new Error(`Firefox's viewport stays ${iw} x ${ih}, not ${w} x ${h}`);
  }

  // Runs fn(...args) in the page (fn must be self-contained) and returns
  // its JSON-able result.
  async function evaluate(fn, ...args) {
    return value(await send("WebDriver:ExecuteScript", { script: `return (${fn}).apply(null, arguments);`, args }));
  }

  async function waitFor(fn, arg, timeoutMs = 30000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      if (await evaluate(fn, arg)) return;
      if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${fn}`);
      await sleep(50);
    }
  }

  await setViewport(width, height);

  return {
    version: session.capabilities.browserVersion,
    navigate: (url) => send("WebDriver:Navigate", { url }),
    evaluate,
    waitFor,
    // A PNG of the element the selector finds, in device pixels.
    async screenshot(selector) {
      const element = value(await send("WebDriver:FindElement", { using: "css selector", value: selector }));
      const id = Object.values(element)[0];
      return Buffer.from(value(await send("WebDriver:TakeScreenshot", { id, full: false, hash: false, scroll: true })), "base64");
    },
    async key(name, pressed) {
      await send("WebDriver:PerformActions", {
        actions: [{ type: "key", id: "keyboard", actions: [{ type: pressed ? "keyDown" : "keyUp", value: keys[name] }] }],
      });
    },
    async close() {
      try {
        await Promise.race([send("Marionette:Quit", { flags: ["eForceQuit"] }), limit(10000)]);
      } catch {
        // the connection closes as Firefox quits
      }
      socket.destroy();
      if (child.exitCode === null) {
        const quit = await Promise.race([exited.then(() => true), limit(10000).then(() => false)]);
        if (!quit) child.kill("SIGKILL");
      }
      await exited;
      cleanUp();
    },
  };
}
