// The editor page in Chromium inside a simulated plug-in: what each view sends, exactly.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { decodeSamples, DEFAULT_SYNTH, initMessage, openPage, startBrowser, tableObject } from "./harness.mjs";

let env;
before(async () => (env = await startBrowser()));
after(async () => env?.close());

/** A page that has had "init" with the given table; the posts so far are forgotten. */
async function started(table = tableObject(8, 256)) {
  const p = await openPage(env);
  await p.receive(initMessage(table));
  await p.clearPosts();
  return p;
}

const settle = (p) => p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 20))));

describe("table traffic", () => {
  it("a command on three selected frames posts three frames, and one undo posts them back", async () => {
    const table = tableObject(8, 256);
    const original = decodeSamples(table.data);
    const p = await started(table);
    await p.page.locator(".cells").click({ position: { x: 10, y: 10 } }); // the first cell
    await p.page.keyboard.press("Shift+ArrowRight");
    await p.page.keyboard.press("Shift+ArrowRight");
    await p.page.locator('[data-command="invert"]').click();
    await settle(p);
    const edits = await p.posts({ clear: true });
    assert.deepEqual(edits.map((m) => [m.type, m.index]), [["frame", 0], ["frame", 1], ["frame", 2]]);
    edits.forEach((m, i) => {
      const sent = decodeSamples(m.data);
      assert.equal(sent.length, 256);
      assert.deepEqual([...sent], [...original.subarray(i * 256, (i + 1) * 256)].map((v) => -v));
    });

    await p.page.keyboard.press("Control+z");
    await settle(p);
    const undone = await p.posts();
    assert.deepEqual(undone.map((m) => [m.type, m.index]), [["frame", 0], ["frame", 1], ["frame", 2]]);
    undone.forEach((m, i) => assert.deepEqual([...decodeSamples(m.data)], [...original.subarray(i * 256, (i + 1) * 256)]));
    assert.deepEqual(p.errors, []);
    await p.context.close();
  });

  it("rows 1 → 4 posts one table with rows 4, and the Y control appears", async () => {
    const p = await started(tableObject(8, 256));
    assert.equal(await p.page.locator('[data-name="position-y"]').count(), 0);
    await p.page.locator('[data-name="rows"]').fill("4");
    await p.page.locator('[data-name="rows"]').press("Enter");
    await settle(p);
    const posts = await p.posts();
    assert.deepEqual(posts.map((m) => m.type), ["table"]);
    assert.equal(posts[0].rows, 4);
    assert.equal(posts[0].layers, 1);
    assert.equal(posts[0].frameSize, 256);
    await p.page.getByRole("tab", { name: "Sound", exact: true }).click();
    assert.equal(await p.page.locator('[data-name="position-y"]').count(), 1);
    await p.context.close();
  });

  it("samples per frame 256 → 512 resamples through the web module and posts one table", async () => {
    const p = await started(tableObject(8, 256));
    await p.page.locator('[data-name="frameSize"]').selectOption("512");
    await p.page.waitForFunction(() => window.__posts.some((m) => m.type === "table"));
    await settle(p);
    const posts = await p.posts();
    assert.deepEqual(posts.map((m) => [m.type, m.frameSize, m.rows, m.layers]), [["table", 512, 1, 1]]);
    const samples = decodeSamples(posts[0].data);
    assert.equal(samples.length, 8 * 512);
    // The frames keep their waves: the first sample of frame 0 stays 0.5 sin 0 + 0.3 sin 0 + 0.1.
    assert.ok(Math.abs(samples[0] - 0.1) < 1e-3);
    assert.equal(await p.page.locator(".notice span").innerText(), "Resampling to 512…");
    await p.context.close();
  });

  it("rows that don't divide the frames show the reason and send nothing", async () => {
    const p = await started(tableObject(8, 256));
    await p.page.locator('[data-name="rows"]').fill("3");
    await p.page.locator('[data-name="rows"]').press("Enter");
    await settle(p);
    assert.deepEqual(await p.posts(), []);
    assert.match(await p.page.locator(".notice").innerText(), /8 frames don't fill 3 rows × 1 layers/);
    await p.context.close();
  });
});

describe("sound traffic", () => {
  it("an LFO shape change posts one worklet synth with the whole record", async () => {
    const p = await started();
    await p.page.getByRole("tab", { name: "Sound", exact: true }).click();
    await p.page.locator('[data-name="lfo1-shape"] button[data-value="saw"]').click();
    await settle(p);
    const posts = await p.posts();
    assert.deepEqual(posts.map((m) => [m.type, m.msg?.type]), [["worklet", "synth"]]);
    const synth = posts[0].msg.synth;
    assert.equal(synth.lfos[1].shape, "saw");
    assert.deepEqual(Object.keys(synth).sort(), Object.keys(DEFAULT_SYNTH).sort());
    assert.equal(synth.mod.lfo[0].x, 0.4);
    await p.context.close();
  });

  it("a synced LFO says it follows the DAW's tempo and offers no tempo field", async () => {
    const p = await started();
    await p.page.getByRole("tab", { name: "Sound", exact: true }).click();
    const lfo2 = p.page.locator(".lfo").nth(1);
    assert.match(await lfo2.innerText(), /Follows your DAW’s tempo\./);
    assert.equal(await p.page.getByText("Tempo", { exact: true }).count(), 0);
    await p.context.close();
  });

  it("shows X, Y and Z by the table's shape", async () => {
    const cases = [
      [tableObject(8, 256), ["x"]],
      [tableObject(8, 256, 4), ["x", "y"]],
      [tableObject(8, 256, 2, 2), ["x", "y", "z"]],
    ];
    const p = await openPage(env);
    await p.page.getByRole("tab", { name: "Sound", exact: true }).click();
    for (const [table, axes] of cases) {
      await p.receive({ type: "table", name: "Shape", table });
      const shown = await p.page.locator('[data-name^="position-"]').evaluateAll((els) => els.map((e) => e.dataset.name.slice(9)));
      assert.deepEqual(shown, axes);
    }
    await p.context.close();
  });

  it("a params message moves the position control once and sends nothing back", async () => {
    const p = await started(tableObject(8, 256, 2, 2));
    await p.page.getByRole("tab", { name: "Sound", exact: true }).click();
    await p.receive({ type: "params", synth: DEFAULT_SYNTH, position: [0.7, 0.2, 0.9] });
    await settle(p);
    const value = (axis) => p.page.locator(`[data-name="position-${axis}"]`).evaluate((e) => e.closest("label").querySelector("output").textContent);
    assert.deepEqual([await value("x"), await value("y"), await value("z")], ["0.700", "0.200", "0.900"]);
    assert.deepEqual(await p.posts(), []);
    // The user's own move goes out as "param", once.
    await p.page.locator('[data-name="position-x"]').focus();
    await p.page.keyboard.press("ArrowRight");
    await settle(p);
    const posts = await p.posts();
    assert.deepEqual(posts.map((m) => [m.type, m.name]), [["param", "position"]]);
    assert.ok(Math.abs(posts[0].value - 0.701) < 1e-9);
    await p.context.close();
  });
});

describe("what the plug-in tells the page", () => {
  it("shows an error as a notification", async () => {
    const p = await started();
    await p.receive({ type: "error", message: "That table's frames don't fit its shape." });
    assert.equal(await p.page.locator(".notice span").innerText(), "That table's frames don't fit its shape.");
    assert.deepEqual(await p.posts(), []);
    await p.context.close();
  });

  it("follows the play position from live and stops when it is null", async () => {
    const p = await started(tableObject(8, 256));
    const readout = p.page.locator(".play-readout");
    const mod = { lfo: [0, 0, 0], env: 1, env2: 0, vel: 0.8, wheel: 0, pressure: 0, key: 0, cc: [0, 0, 0] };
    // The views follow in the next animation frame, as the page draws them.
    await p.receive({ type: "live", position: [0, 0, 0], mod });
    await settle(p);
    assert.equal(await readout.getAttribute("data-frame"), "0");
    await p.receive({ type: "live", position: [1, 0, 0], mod });
    await settle(p);
    assert.equal(await readout.getAttribute("data-frame"), "7");
    assert.equal(await p.page.locator(".view3d").getAttribute("data-play"), "7");
    await p.receive({ type: "live", position: null, mod });
    await settle(p);
    assert.equal(await readout.innerText(), "Not playing");
    await p.context.close();
  });
});

describe("the web module", () => {
  it("arrives as a hashed asset served as application/wasm", { skip: !process.env.QUILLORY_WEBMODULE_DIR && "built without the web module" }, async () => {
    const p = await openPage(env);
    const wasm = await p.page.evaluate(async () => {
      await new Promise((r) => setTimeout(r, 200));
      const name = performance.getEntriesByType("resource").map((e) => e.name).find((n) => n.endsWith(".wasm"));
      return name ? { name, type: (await fetch(name)).headers.get("content-type") } : null;
    });
    assert.match(wasm?.name ?? "", /\/assets\/webmodule-[\w-]+\.wasm$/);
    assert.equal(wasm.type, "application/wasm");
    assert.equal(await p.page.locator(".notice").count(), 0);
    await p.context.close();
  });
});
