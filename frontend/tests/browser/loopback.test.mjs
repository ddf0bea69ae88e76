// The editor page in Chromium against a real instance behind `quillory-host edit`.

import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchChromium } from "./harness.mjs";
import { openEditor, startHost, wav } from "./loopback.mjs";

let dir, host, browser, p;
before(async () => {
  dir = mkdtempSync(join(tmpdir(), "quillory-loopback-"));
  writeFileSync(join(dir, "one.txt"), "first");
  writeFileSync(join(dir, "two.txt"), "second");
  mkdirSync(join(dir, "folder"));
  writeFileSync(join(dir, "four.wav"), wav(Array.from({ length: 4 * 2048 }, (_, i) => 0.5 * Math.sin((2 * Math.PI * i) / 2048))));
  const picks = [`${join(dir, "one.txt")}:${join(dir, "two.txt")}`, "", join(dir, "four.wav")];
  host = await startHost(picks.flatMap((value) => ["--pick", value]));
  browser = await launchChromium();
  p = await openEditor(browser, host);
});
after(async () => {
  await browser?.close();
  host?.kill();
  rmSync(dir, { recursive: true, force: true });
});

const positionX = () => p.page.locator('[data-name="position-x"]').evaluate((e) => e.closest("label").querySelector("output").textContent);

describe("the page and the instance", () => {
  it("gets init after ready, then live for its ticks", async () => {
    const posted = await p.page.evaluate(() => window.__posts.map((m) => m.type));
    assert.equal(posted[0], "ready");
    const init = (await p.received()).find((m) => m.type === "init");
    assert.equal(init.table.frameSize > 0, true);
    await p.waitFor(() => window.__received.some((m) => m.type === "live"));
    assert.ok(posted.includes("tick") || (await p.page.evaluate(() => window.__posts.some((m) => m.type === "tick"))));
    assert.deepEqual(p.errors, []);
  });

  it("shows host automation once and sends nothing back", async () => {
    await p.page.getByRole("tab", { name: "Sound", exact: true }).click();
    await p.forget();
    host.command("param 1=0.625");
    await p.waitFor(() => window.__received.some((m) => m.type === "params"));
    await p.settle();
    assert.deepEqual((await p.received()).map((m) => m.type), ["params"]);
    assert.equal(await positionX(), "0.625");
    assert.deepEqual(await p.posts(), []);
  });

  it("posts a position move as param, with no echo", async () => {
    await p.forget();
    await p.page.locator('[data-name="position-x"]').focus();
    await p.page.keyboard.press("ArrowRight");
    await p.settle();
    const posts = await p.posts();
    assert.deepEqual(posts.map((m) => [m.type, m.name]), [["param", "position"]]);
    assert.deepEqual(await p.received(), []);
  });

  it("sends an LFO shape change as one synth record the instance takes", async () => {
    await p.forget();
    await p.page.locator('[data-name="lfo1-shape"] button[data-value="saw"]').click();
    await p.settle();
    const posts = await p.posts();
    assert.deepEqual(posts.map((m) => [m.type, m.msg?.type]), [["worklet", "synth"]]);
    assert.deepEqual(await p.received(), []);
  });

  it("follows the play position from live while a note sounds", async () => {
    const readout = p.page.locator(".play-readout");
    const button = p.page.locator(".audition");
    await button.hover();
    await p.page.mouse.down();
    await p.waitFor(() => window.__received.some((m) => m.type === "live" && m.position !== null));
    await p.page.waitForFunction(() => document.querySelector(".play-readout")?.hasAttribute("data-frame"));
    assert.match((await readout.getAttribute("data-frame")) ?? "", /^\d+$/);
    await p.page.mouse.up();
    await p.page.waitForFunction(() => document.querySelector(".play-readout")?.textContent === "Not playing", null, { timeout: 10000 });
  });
});

describe("tables between the page and the instance", () => {
  it("sends three frames for a command on three selected frames, and undo restores them", async () => {
    await p.page.getByRole("tab", { name: "Edit", exact: true }).click();
    await p.forget();
    await p.page.locator(".cells").click({ position: { x: 10, y: 10 } });
    await p.page.keyboard.press("Shift+ArrowRight");
    await p.page.keyboard.press("Shift+ArrowRight");
    await p.page.locator('[data-command="invert"]').click();
    await p.settle();
    const edits = await p.posts({ clear: true });
    assert.deepEqual(edits.map((m) => [m.type, m.index]), [["frame", 0], ["frame", 1], ["frame", 2]]);
    await p.page.keyboard.press("Control+z");
    await p.settle();
    const undone = await p.posts();
    assert.deepEqual(undone.map((m) => [m.type, m.index]), [["frame", 0], ["frame", 1], ["frame", 2]]);
    undone.forEach((m, i) => assert.notEqual(m.data, edits[i].data));
    assert.deepEqual((await p.received()).filter((m) => m.type === "error"), []);
  });

  it("installs a reshaped table in the instance: a reloaded page gets it in init", async () => {
    await p.forget();
    // The built-in table's five frames as five rows.
    await p.page.locator('[data-name="rows"]').fill("5");
    await p.page.locator('[data-name="rows"]').press("Enter");
    await p.settle();
    const posts = await p.posts();
    assert.deepEqual(posts.map((m) => [m.type, m.rows]), [["table", 5]]);
    // A reload is a new connection to the same instance.
    await p.load();
    const init = (await p.received()).findLast((m) => m.type === "init");
    assert.equal(init.table.rows, 5);
    assert.equal(init.table.data, posts[0].data);
  });
});

describe("files", () => {
  const pick = (id, multiple) =>
    p.page.evaluate(
      ([id, multiple]) => window.ipc.postMessage(JSON.stringify({ type: "pick", id, extensions: [], multiple })),
      [id, multiple],
    );
  const picked = (id) => p.waitFor((id) => window.__received.find((m) => m.type === "picked" && m.id === id), id).then((h) => h.jsonValue());

  it("answers each dialog from the next --pick value, cancelled when none is left", async () => {
    await pick(101, true);
    const first = await picked(101);
    assert.deepEqual(first.files.map((f) => [f.name, Buffer.from(f.data, "base64").toString()]), [["one.txt", "first"], ["two.txt", "second"]]);
    await pick(102, false);
    assert.deepEqual((await picked(102)).files, []);
    // The third value answers an Open dialog: the file becomes the instance's table.
    await p.forget();
    await p.page.evaluate(() => window.ipc.postMessage(JSON.stringify({ type: "open" })));
    const table = await p.waitFor(() => window.__received.find((m) => m.type === "table")).then((h) => h.jsonValue());
    assert.equal(Buffer.from(table.table.data, "base64").length, 4 * 2048 * 4);
    await pick(103, false);
    assert.deepEqual((await picked(103)).files, []);
  });

  it("shows the error of a dropped folder as a notification", async () => {
    await p.forget();
    host.command(`drop ${join(dir, "folder")}`);
    const error = await p.waitFor(() => window.__received.find((m) => m.type === "error")).then((h) => h.jsonValue());
    assert.match(error.message, /directory/);
    await p.page.locator(".notice span", { hasText: error.message }).waitFor();
  });
});

describe("the host program", () => {
  it("ends with status 0 at the end of its input", async () => {
    assert.deepEqual(await host.stop(), { code: 0, signal: null });
  });
});
