import { describe, expect, it } from "vitest";
import { Bridge, type BridgeWindow } from "../bridge/bridge";
import { canonicalText } from "../bridge/canonical";
import { decodeSamples, encodeSamples } from "../bridge/samples";
import { startInPlugin } from "../bridge/startup";
import { defaultSettings } from "../settings/settings";
import { Page } from "./page";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** The table object of an init or table message: `count` frames of `n` samples, frame i filled with i. */
function tableObject(count: number, n: number, rows = 1, layers = 1) {
  const samples = new Float32Array(count * n);
  for (let i = 0; i < samples.length; i++) samples[i] = Math.floor(i / n);
  return { frameSize: n, rows, layers, data: encodeSamples(samples) };
}

function init(name = "Pad", extra: Record<string, unknown> = {}) {
  return { type: "init", name, table: tableObject(3, 8), synth: defaultSettings(), position: [0.25, 0.5, 0.75], ...extra };
}

/** A page started inside a fake plug-in; `posted` holds what it sent, parsed. */
async function started() {
  const posted: Record<string, unknown>[] = [];
  const win: BridgeWindow = {
    __QUILLORY_PLUGIN__: true,
    ipc: { postMessage: (text: string) => void posted.push(JSON.parse(text) as Record<string, unknown>) },
  };
  const bridge = new Bridge(win);
  const page = new Page(bridge);
  const ticks: (() => void)[] = [];
  startInPlugin(bridge, page, { setInterval: (f: () => void, ms: number) => (expect(ms).toBe(33), ticks.push(f)) });
  await settle();
  const receive = async (message: unknown) => {
    win.__qlPlugin!.receive(message);
    await settle();
  };
  const types = () => posted.map((m) => m.type);
  return { posted, page, bridge, ticks, receive, types };
}

describe("page start-up inside the plug-in", () => {
  it("says ready, then after init sends meta and the table it was given, and nothing else", async () => {
    const { posted, page, ticks, receive, types } = await started();
    expect(types()).toEqual(["ready"]); // the start table and settings went nowhere: the gate is closed
    ticks[0]!();
    expect(types()).toEqual(["ready", "tick"]);

    await receive(init());
    expect(types()).toEqual(["ready", "tick", "meta", "table"]);
    expect(posted[2]).toEqual({ type: "meta", name: "Pad" });
    expect(posted[3]).toEqual({ type: "table", ...tableObject(3, 8) });
    expect(page.model.frames.map((f) => f[0])).toEqual([0, 1, 2]);
    expect(page.model.canUndo).toBe(false);
    expect(page.position.value).toEqual({ x: 0.25, y: 0.5, z: 0.75, version: 1 });
  });

  it("takes a second init without a second meta effect, and follows name changes once each", async () => {
    const { posted, page, receive } = await started();
    await receive(init());
    page.model.setFrame(0, new Float32Array(8));
    await receive(init("Pad", { table: tableObject(2, 8) }));
    expect(page.model.frames).toHaveLength(2);
    expect(page.model.canUndo).toBe(false);
    await receive({ type: "table", name: "Bells", table: tableObject(3, 2048) });
    expect(page.model.frames.map((f) => f.length)).toEqual([2048, 2048, 2048]);
    await receive({ type: "table", name: "Bells", table: tableObject(4, 2048) });
    expect(posted.filter((m) => m.type === "meta")).toEqual([
      { type: "meta", name: "Pad" },
      { type: "meta", name: "Bells" },
    ]);
    // A table message that does not hold a table changes nothing.
    await receive({ type: "table", name: "Broken", table: { frameSize: 8.5, rows: 1, layers: 1, data: "" } });
    await receive({ type: "table", name: "Broken", table: { frameSize: 8, rows: 1, layers: 1, data: "@" } });
    expect(page.model.name).toBe("Bells");
  });

  it("sends one frame for a frame edit and a table for a new shape", async () => {
    const { posted, page, receive } = await started();
    await receive(init());
    posted.length = 0;
    const drawn = new Float32Array(8).fill(0.5);
    page.model.setFrame(1, drawn);
    await settle();
    expect(posted).toEqual([{ type: "frame", index: 1, data: encodeSamples(drawn) }]);

    posted.length = 0;
    page.model.apply(page.model.frames.slice(0, 2).concat(page.model.frames.slice(0, 2)), { rows: 4 });
    await settle();
    expect(posted.map((m) => [m.type, m.rows])).toEqual([["table", 4]]);

    posted.length = 0;
    page.model.undo();
    await settle();
    expect(posted.map((m) => [m.type, m.rows])).toEqual([["table", 1]]);
    expect(Array.from(decodeSamples(posted[0]!.data as string).subarray(8, 16))).toEqual(Array.from(drawn));
  });

  it("sends settings and positions only when they differ from what the plug-in said", async () => {
    const { posted, page, receive } = await started();
    await receive(init());
    posted.length = 0;
    // The same record with its keys in another order: nothing.
    page.changeSettings((s) => JSON.parse(canonicalText(s)) as typeof s);
    page.movePosition("x", 0.25);
    await settle();
    expect(posted).toEqual([]);

    page.changeSettings((s) => ({ ...s, tempo: 90 }));
    page.movePosition("x", 2); // clamped
    await settle();
    expect(posted.map((m) => (m.type === "param" ? [m.name, m.value] : [m.type, (m.msg as { type: string }).type]))).toEqual([
      ["position", 1],
      ["worklet", "synth"],
    ]);

    // The host moved X: the controls follow, and setting X back to it sends nothing.
    posted.length = 0;
    await receive({ type: "params", synth: { ...defaultSettings(), tempo: 90 }, position: [0.4, 0.5, 0.75] });
    expect(page.position.value.x).toBe(0.4);
    page.movePosition("x", 0.4);
    await settle();
    expect(posted).toEqual([]);
  });

  it("sends Z as 0 while the table has a single layer", async () => {
    const { posted, page, receive } = await started();
    await receive(init("Cube", { table: tableObject(8, 4, 2, 2), position: [0, 0, 0.5] }));
    posted.length = 0;
    page.movePosition("z", 0.75);
    expect(posted).toEqual([{ type: "param", name: "positionZ", value: 0.75 }]);
    await receive({ type: "table", name: "Flat", table: tableObject(2, 4) });
    expect(posted.filter((m) => m.type === "param").at(-1)).toEqual({ type: "param", name: "positionZ", value: 0 });
  });

  it("shows live values and errors", async () => {
    const { page, receive } = await started();
    const mod = { lfo: [0.1, 0.2, 0.3], env: 1, env2: 0, vel: 0.8, wheel: 0, pressure: 0, key: 0, cc: [0, 0, 0] };
    await receive({ type: "live", position: [0.1, 0.2, 0.3], mod });
    expect(page.engine.value.livePosition.value).toEqual({ x: 0.1, y: 0.2, z: 0.3 });
    expect(page.engine.value.liveMod.value).toEqual(mod);
    const shown = page.engine.value.liveMod.value;
    await receive({ type: "live", position: null, mod: { ...mod, lfo: [...mod.lfo] } });
    expect(page.engine.value.livePosition.value).toBeNull();
    expect(page.engine.value.liveMod.value).toBe(shown); // still values draw nothing new
    await receive({ type: "live", position: null, mod: { ...mod, lfo: [0.1, 0.25, 0.3] } });
    expect(page.engine.value.liveMod.value).toEqual({ ...mod, lfo: [0.1, 0.25, 0.3] });
    await receive({ type: "error", message: "That table's frames don't fit its shape." });
    expect(page.notices.value.map((n) => n.text)).toEqual(["That table's frames don't fit its shape."]);
  });

  it("posts notes before init", async () => {
    const { posted, page } = await started();
    page.engine.value.noteOn(60);
    page.engine.value.noteOff(60);
    expect(posted.slice(1)).toEqual([
      { type: "worklet", msg: { type: "noteOn", note: 60, velocity: 0.8 } },
      { type: "worklet", msg: { type: "noteOff", note: 60 } },
    ]);
  });
});
