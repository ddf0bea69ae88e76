// `quillory-host edit` for the tests: the real plug-in behind the page, over HTTP and a
// WebSocket. QUILLORY_HOST and QUILLORY_CLAP name the built programs.

import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

export const HOST = process.env.QUILLORY_HOST;
export const CLAP = process.env.QUILLORY_CLAP;

/** Starts `quillory-host edit CLAP ...args`; resolves once it printed the page's address. */
export async function startHost(args = []) {
  if (!HOST || !CLAP) throw new Error("QUILLORY_HOST and QUILLORY_CLAP must name the built host and plug-in");
  const child = spawn(HOST, ["edit", CLAP, ...args], { stdio: ["pipe", "pipe", "pipe"] });
  let log = "";
  child.stderr.on("data", (d) => (log += d));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  const url = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once("line", resolve);
    exited.then((r) => reject(new Error(`quillory-host edit ended (${JSON.stringify(r)}): ${log}`)));
  });
  const { origin } = new URL(url);
  return {
    url,
    origin,
    token: new URL(url).searchParams.get("token"),
    exited,
    log: () => log,
    /** One line on the host's standard input. */
    command(line) {
      child.stdin.write(`${line}\n`);
    },
    /** Ends standard input and waits for the exit. */
    async stop() {
      child.stdin.end();
      return exited;
    },
    terminate() {
      child.kill("SIGTERM");
    },
    kill() {
      child.kill("SIGKILL");
    },
  };
}

// Records what the page posts and what it receives, around the window.ipc and the receiver
// the page itself installs.
const RECORDER = `
  window.__posts = [];
  window.__received = [];
  let ipc, plugin;
  Object.defineProperty(window, "ipc", {
    configurable: true,
    get: () => ipc && { postMessage: (text) => (window.__posts.push(JSON.parse(text)), ipc.postMessage(text)) },
    set: (value) => (ipc = value),
  });
  Object.defineProperty(window, "__qlPlugin", {
    configurable: true,
    get: () => plugin && { ...plugin, receive: (m) => (window.__received.push(m), plugin.receive(m)) },
    set: (value) => (plugin = value),
  });
`;

/** The page of `host` in a fresh context of `browser`, once it has had "init". */
export async function openEditor(browser, host) {
  const context = await browser.newContext({ viewport: { width: 1180, height: 760 } });
  await context.addInitScript(RECORDER);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  const p = {
    page,
    context,
    errors,
    async load() {
      await page.goto(host.url);
      await page.waitForFunction(() => window.__received.some((m) => m.type === "init"), null, { timeout: 15000 });
    },
    /** Posts without the polling "tick"s; optionally forgets them. */
    posts: ({ clear = false } = {}) =>
      page.evaluate((clear) => {
        const out = window.__posts.filter((m) => m.type !== "tick");
        if (clear) window.__posts = [];
        return out;
      }, clear),
    /** Messages received, without "live"; optionally forgets them. */
    received: ({ clear = false, live = false } = {}) =>
      page.evaluate(
        ([clear, live]) => {
          const out = window.__received.filter((m) => live || m.type !== "live");
          if (clear) window.__received = [];
          return out;
        },
        [clear, live],
      ),
    async forget() {
      await page.evaluate(() => ((window.__posts = []), (window.__received = [])));
    },
    /** Waits for a received message `predicate` accepts (a function run in the page). */
    waitFor: (predicate, arg) => page.waitForFunction(predicate, arg, { timeout: 10000 }),
    /** Lets a few ticks go back and forth. */
    settle: (ms = 300) => page.waitForTimeout(ms),
  };
  await p.load();
  return p;
}

/** A float WAV of mono samples. */
export function wav(samples) {
  const data = Buffer.from(new Float32Array(samples).buffer);
  const head = Buffer.alloc(44);
  head.write("RIFF", 0);
  head.writeUInt32LE(36 + data.length, 4);
  head.write("WAVEfmt ", 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(3, 20); // IEEE float
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(48000, 24);
  head.writeUInt32LE(48000 * 4, 28);
  head.writeUInt16LE(4, 32);
  head.writeUInt16LE(32, 34);
  head.write("data", 36);
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}
