// The editor's figures in Chromium, medians of several runs:
//   node tests/browser/figures.mjs
// Times come from performance.now() inside the page; heap from Chromium's DevTools protocol
// after a forced collection (the JavaScript heap plus the typed arrays' backing stores).

import { initMessage, openPage, startBrowser, tableObject } from "./harness.mjs";

const RUNS = Number(process.env.RUNS ?? 7);
const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const big = tableObject(256, 2048);
const volume = tableObject(256, 2048, 8, 4);

/** Records the time of every post, so a test can read when a message went out. */
const STAMP_POSTS = () => {
  const post = window.ipc.postMessage;
  window.__stamps = [];
  window.ipc.postMessage = (text) => {
    window.__stamps.push({ at: performance.now(), type: JSON.parse(text).type, msg: JSON.parse(text).msg?.type });
    post(text);
  };
};

const env = await startBrowser();
const results = {};
try {
  // First full render of a 256 × 2048 table after "init": cells and 3-D view both drawn.
  {
    const p = await openPage(env);
    const times = [];
    for (let run = 0; run < RUNS; run++) {
      const message = initMessage(big, { name: `Big ${run}` });
      times.push(
        await p.page.evaluate(async (m) => {
          const canvases = [document.querySelector(".cells"), document.querySelector(".view3d")];
          const before = canvases.map((c) => c.dataset.drawn);
          const t0 = performance.now();
          window.__qlPlugin.receive(m);
          await new Promise((resolve) => {
            const check = () => (canvases.every((c, i) => c.dataset.drawn !== before[i]) ? resolve() : requestAnimationFrame(check));
            requestAnimationFrame(check);
          });
          return performance.now() - t0;
        }, message),
      );
    }
    results["first full render of 256 × 2048 after init (ms)"] = times;
    await p.context.close();
  }

  // A processing command on one 2048-sample frame (of a 256-frame table) → "frame" posted.
  {
    const p = await openPage(env);
    await p.receive(initMessage(big));
    await p.page.evaluate(STAMP_POSTS);
    const times = [];
    for (let run = 0; run < RUNS; run++) {
      times.push(
        await p.page.evaluate(async (run) => {
          // A new frame each run: normalizing a frame twice changes nothing the second time.
          const cells = document.querySelector(".cells");
          cells.focus();
          cells.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
          await new Promise((r) => setTimeout(r, 20));
          window.__stamps = [];
          const t0 = performance.now();
          document.querySelector(`[data-command="${run % 2 ? "invert" : "normalize"}"]`).click();
          await new Promise((r) => setTimeout(r, 50));
          const frame = window.__stamps.find((s) => s.type === "frame");
          if (!frame) throw new Error(`no frame posted: ${JSON.stringify(window.__stamps)} ${document.querySelector(".notice")?.textContent}`);
          return frame.at - t0;
        }, run),
      );
    }
    results["processing command on one 2048 frame → frame posted (ms)"] = times;
    await p.context.close();
  }

  // 3-D rotation of a 256 × 2048 volume: frames per second while dragging, one move per frame.
  {
    const p = await openPage(env);
    await p.receive(initMessage(volume));
    const fps = [];
    for (let run = 0; run < RUNS; run++) {
      fps.push(
        await p.page.evaluate(async () => {
          const canvas = document.querySelector(".view3d");
          const box = canvas.getBoundingClientRect();
          const at = (x) => ({ clientX: box.left + x, clientY: box.top + 100, pointerId: 1, bubbles: true });
          canvas.dispatchEvent(new PointerEvent("pointerdown", at(50)));
          const stamps = [];
          for (let i = 0; i < 90; i++) {
            canvas.dispatchEvent(new PointerEvent("pointermove", at(50 + (i % 40) * 4)));
            await new Promise((r) => requestAnimationFrame(r));
            stamps.push(performance.now());
          }
          canvas.dispatchEvent(new PointerEvent("pointerup", at(50)));
          return (1000 * (stamps.length - 1)) / (stamps.at(-1) - stamps[0]);
        }),
      );
    }
    results["3-D rotation of a 256 × 2048 volume (frames per second)"] = fps;
    await p.context.close();
  }

  // An LFO shape change → one "worklet" "synth" posted.
  {
    const p = await openPage(env);
    await p.receive(initMessage(big));
    await p.page.getByRole("tab", { name: "Sound", exact: true }).click();
    await p.page.evaluate(STAMP_POSTS);
    const times = [];
    const shapes = ["saw", "square", "random", "sine"];
    for (let run = 0; run < RUNS; run++) {
      times.push(
        await p.page.evaluate(async (shape) => {
          window.__stamps = [];
          const t0 = performance.now();
          document.querySelector(`[data-name="lfo1-shape"] button[data-value="${shape}"]`).click();
          await new Promise((r) => setTimeout(r, 50));
          const synth = window.__stamps.filter((s) => s.msg === "synth");
          if (synth.length !== 1) throw new Error(`${synth.length} synth messages`);
          return synth[0].at - t0;
        }, shapes[run % shapes.length]),
      );
    }
    results["LFO shape change → one synth posted (ms)"] = times;
    await p.context.close();
  }

  // The heap with a 256 × 2048 table and 100 undo steps of frame edits, then of whole-table edits.
  for (const [label, wholeTable] of [["frame edits", false], ["whole-table edits", true]]) {
    const heaps = [];
    for (let run = 0; run < 3; run++) {
      const p = await openPage(env);
      await p.receive(initMessage(big));
      // Only the page's own memory: the harness's record of every post is turned off.
      await p.page.evaluate(() => {
        window.__posts = [];
        window.ipc.postMessage = () => undefined;
      });
      await p.page.evaluate(async (wholeTable) => {
        const cells = document.querySelector(".cells");
        for (let i = 0; i < 101; i++) {
          cells.focus();
          if (wholeTable) cells.dispatchEvent(new KeyboardEvent("keydown", { key: "a", ctrlKey: true, bubbles: true }));
          else cells.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
          document.querySelector('[data-command="invert"]').click();
          await new Promise((r) => setTimeout(r, 0));
        }
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));
      }, wholeTable);
      const cdp = await p.context.newCDPSession(p.page);
      await cdp.send("HeapProfiler.collectGarbage");
      const usage = await cdp.send("Runtime.getHeapUsage");
      heaps.push((usage.usedSize + (usage.backingStorageSize ?? 0)) / 1e6);
      await p.context.close();
    }
    results[`heap, 256 × 2048 and 100 undo steps of ${label} (MB)`] = heaps;
  }
} finally {
  await env.close();
}
for (const [what, values] of Object.entries(results)) {
  console.log(`${what.padEnd(72)} median ${median(values).toFixed(1).padStart(7)}   runs ${values.map((v) => v.toFixed(1)).join(" ")}`);
}
