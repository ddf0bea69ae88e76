// Browser tests' harness: the built page served by `vite preview`, opened in Debian's Chromium
// through playwright-core, inside a simulated plug-in. The init script sets the plug-in flag and
// records every text the page posts; the tests deliver the plug-in's messages through
// window.__qlPlugin.receive.

import { existsSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { preview } from "vite";

export const CHROMIUM = process.env.QUILLORY_CHROMIUM ?? "/usr/bin/chromium";
export const hasChromium = existsSync(CHROMIUM);

const root = fileURLToPath(new URL("../..", import.meta.url));

const PLUGIN = `
  window.__QUILLORY_PLUGIN__ = true;
  window.__posts = [];
  window.ipc = { postMessage: (text) => window.__posts.push(JSON.parse(text)) };
`;

/** Debian's Chromium, headless, with a fresh profile. */
export async function launchChromium() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
    // Playwright gives each launch a fresh profile folder (--user-data-dir) and removes it after.
  });
}

/** Serves the built page (QUILLORY_FRONTEND_DIST, else dist/) and starts Chromium. */
export async function startBrowser() {
  const outDir = process.env.QUILLORY_FRONTEND_DIST ?? join(root, "dist");
  if (!existsSync(join(outDir, "index.html"))) throw new Error(`The page is not built: ${outDir}/index.html is missing`);
  const server = await preview({
    root,
    configFile: join(root, "vite.config.ts"),
    logLevel: "warn",
    build: { outDir },
    preview: { port: 0, host: "127.0.0.1", strictPort: false },
  });
  const address = server.httpServer.address();
  const url = `http://127.0.0.1:${address.port}/`;
  const browser = await launchChromium();
  return {
    url,
    browser,
    async close() {
      await browser.close();
      await new Promise((resolve) => server.httpServer.close(resolve));
    },
  };
}

/** A page in a fresh context at 1180 × 760, inside the simulated plug-in. */
export async function openPage(env, { storage = {}, scale = 1 } = {}) {
  const context = await env.browser.newContext({ viewport: { width: 1180, height: 760 }, deviceScaleFactor: scale });
  await context.addInitScript(PLUGIN);
  await context.addInitScript((items) => {
    for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
  }, storage);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  await page.goto(env.url);
  await page.waitForFunction(() => window.__posts.some((m) => m.type === "ready"));
  return {
    page,
    errors,
    context,
    /** Delivers a message as the plug-in would, then lets the page settle for a frame. */
    async receive(message) {
      await page.evaluate((m) => window.__qlPlugin.receive(m), message);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    },
    /** Posts recorded so far, without the polling "tick"s; optionally forgets them. */
    async posts({ clear = false } = {}) {
      return page.evaluate((clear) => {
        const out = window.__posts.filter((m) => m.type !== "tick");
        if (clear) window.__posts = [];
        return out;
      }, clear);
    },
    async clearPosts() {
      await page.evaluate(() => (window.__posts = []));
    },
  };
}

/** Base64 of float samples, as the plug-in sends them. */
export function sampleText(samples) {
  return Buffer.from(new Float32Array(samples).buffer).toString("base64");
}

export function decodeSamples(text) {
  const bytes = Buffer.from(text, "base64");
  return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
}

/** A table object of `count` frames of `n` samples: frame i a sine of i + 1 harmonics' worth. */
export function tableObject(count, n, rows = 1, layers = 1) {
  const samples = new Float32Array(count * n);
  for (let i = 0; i < count; i++) {
    for (let s = 0; s < n; s++) {
      const p = s / n;
      samples[i * n + s] = 0.5 * Math.sin(2 * Math.PI * p) + 0.3 * Math.sin(2 * Math.PI * (1 + (i % 7)) * p) + 0.1;
    }
  }
  return { frameSize: n, rows, layers, data: sampleText(samples) };
}

/** A route as the plug-in writes it: every amount present. */
const route = (amounts = {}) => ({ amp: 0, cutoff: 0, pitch: 0, res: 0, x: 0, y: 0, z: 0, ...amounts });

/** A settings record as the plug-in sends it, with a few routes and one synced LFO. */
export const DEFAULT_SYNTH = {
  adsr: { a: 0.005, d: 0.2, s: 0.8, r: 0.25 },
  adsr2: { a: 0.3, d: 0.8, s: 0.3, r: 0.6 },
  cc: [16, 17, 18],
  filter: { cutoff: 2000, resonance: 0.2, type: "lowpass" },
  lfos: [
    { rate: 0.5, shape: "sine", sync: 0, unipolar: false },
    { rate: 2, shape: "triangle", sync: 4, unipolar: false },
    { rate: 0.1, shape: "sine", sync: 0, unipolar: false },
  ],
  mod: {
    lfo: [route({ x: 0.4 }), route(), route()],
    env: route({ amp: 1 }),
    env2: route({ cutoff: 0.5 }),
    vel: route(),
    wheel: route(),
    pressure: route(),
    key: route(),
    cc: [route(), route(), route()],
  },
  tempo: 120,
};

export function initMessage(table, extra = {}) {
  return { type: "init", name: "Glass Pad", table, synth: DEFAULT_SYNTH, position: [0.25, 0.5, 0], ...extra };
}
