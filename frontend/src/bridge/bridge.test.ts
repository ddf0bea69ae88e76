import { describe, expect, it, vi } from "vitest";
import { createEngineAdapter } from "./adapter";
import { Bridge, type BridgeWindow, extensionsOf } from "./bridge";
import { canonicalText } from "./canonical";
import { applyStoredScale, changeScale, storedScale, storedTheme, resolveTheme } from "./prefs";
import { decodeSamples, encodeSamples } from "./samples";

/** A window inside (or outside) the plug-in whose posts are kept as parsed messages. */
function fakeWindow(plugin = true) {
  const posted: Record<string, unknown>[] = [];
  const win: BridgeWindow = {
    ipc: { postMessage: (text: string) => void posted.push(JSON.parse(text) as Record<string, unknown>) },
  };
  if (plugin) win.__QUILLORY_PLUGIN__ = true;
  return { win, posted };
}

describe("bridge", () => {
  it("outside the plug-in defines no receiver and posts nothing", () => {
    const { win, posted } = fakeWindow(false);
    const bridge = new Bridge(win);
    bridge.openGate();
    bridge.post({ type: "ready" });
    bridge.postGated({ type: "tick" });
    expect(win.__qlPlugin).toBeUndefined();
    expect(posted).toEqual([]);
    expect(new Bridge({ __QUILLORY_PLUGIN__: "true" }).plugin).toBe(false);
  });

  it("delivers by type in registration order; a throwing listener ends that delivery", () => {
    const { win } = fakeWindow();
    const bridge = new Bridge(win);
    const seen: string[] = [];
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    bridge.listen("live", () => seen.push("a"));
    const stop = bridge.listen("live", () => seen.push("b"));
    bridge.listen("error", () => {
      seen.push("throws");
      throw new Error("listener failed");
    });
    bridge.listen("error", () => seen.push("after"));
    win.__qlPlugin!.receive({ type: "live" });
    stop();
    win.__qlPlugin!.receive({ type: "live" });
    win.__qlPlugin!.receive({ type: "error", message: "x" });
    for (const odd of [null, "live", [1], { type: 3 }, { type: "unknown" }]) win.__qlPlugin!.receive(odd);
    expect(seen).toEqual(["a", "b", "a", "throws"]);
    expect(log).toHaveBeenCalledOnce();
    log.mockRestore();
  });

  it("drops gated posts until the gate opens, and always posts notes", () => {
    const { win, posted } = fakeWindow();
    const bridge = new Bridge(win);
    const adapter = createEngineAdapter(bridge);
    const frame = new Float32Array([0.5, -0.5, 0.25, 0]);
    adapter.node.port.postMessage({ type: "table", frameSize: 4, frames: [[frame]], rows: 1, layers: 1 });
    adapter.node.port.postMessage({ type: "noteOn", note: 60, velocity: 0.8 });
    adapter.node.port.postMessage({ type: "control", value: 1 });
    adapter.node.parameters.get("position")!.value = 0.5;
    expect(posted.map((m) => m.type)).toEqual(["worklet"]);
    expect(adapter.frameSize).toBe(4); // the table was dropped, but its frame size counts

    bridge.openGate();
    adapter.node.port.postMessage({ type: "frame", index: 0, levels: [frame, frame.subarray(0, 2)] });
    adapter.node.port.postMessage({ type: "scanFrom", position: 0 });
    adapter.node.port.postMessage({ type: "control", value: 1 });
    adapter.node.parameters.get("scanRate")!.setValueAtTime(3, 0);
    adapter.node.parameters.get("positionY")!.setTargetAtTime(0.75, 0, 0.1);
    expect(posted.slice(1)).toEqual([
      { type: "frame", index: 0, data: encodeSamples(frame) },
      { type: "worklet", msg: { type: "control", value: 1 } },
      { type: "param", name: "positionY", value: 0.75 },
    ]);
  });

  it("sends only the first level of each frame, as one table", () => {
    const { win, posted } = fakeWindow();
    const bridge = new Bridge(win);
    bridge.openGate();
    const adapter = createEngineAdapter(bridge);
    const frames = [0, 1, 2].map((v) => [new Float32Array(2).fill(v), new Float32Array(1).fill(9)]);
    adapter.node.port.postMessage({ type: "frame", index: 0, levels: frames[0]! }); // no table sent yet
    expect(posted).toEqual([]);
    adapter.node.port.postMessage({ type: "table", frameSize: 2, frames, rows: 3, layers: 1 });
    expect(posted).toHaveLength(1);
    const { data, ...shape } = posted[0]!;
    expect(shape).toEqual({ type: "table", frameSize: 2, rows: 3, layers: 1 });
    expect(Array.from(decodeSamples(data as string))).toEqual([0, 0, 1, 1, 2, 2]);
  });

  it("suppresses settings and positions equal to their echo values", () => {
    const { win, posted } = fakeWindow();
    const bridge = new Bridge(win);
    bridge.openGate();
    const adapter = createEngineAdapter(bridge);
    bridge.settingsEcho = canonicalText({ tempo: 120, adsr: { a: 1, d: 2 } });
    bridge.positionEcho.set("position", 0.5);
    const port = adapter.node.port;
    const x = adapter.node.parameters.get("position")!;

    port.postMessage({ type: "synth", synth: { adsr: { d: 2, a: 1 }, tempo: 120 } });
    x.value = 0.5000009;
    expect(posted).toEqual([]);

    port.postMessage({ type: "synth", synth: { adsr: { d: 2, a: 1 }, tempo: 90 } });
    port.postMessage({ type: "synth", synth: { tempo: 90, adsr: { a: 1, d: 2 } } });
    x.value = 0.501;
    x.value = 0.5010005;
    x.setValueAtTime(0.5, 0);
    expect(posted).toEqual([
      { type: "worklet", msg: { type: "synth", synth: { adsr: { d: 2, a: 1 }, tempo: 90 } } },
      { type: "param", name: "position", value: 0.501 },
      { type: "param", name: "position", value: 0.5 },
    ]);
  });

  it("gives each pick its own id and resolves it only with its own answer", async () => {
    const { win, posted } = fakeWindow();
    const bridge = new Bridge(win);
    const first = bridge.requestFiles("audio/*,.wav, .WT ,image/png");
    const second = bridge.requestFiles(".png", false);
    expect(posted).toEqual([
      { type: "pick", id: 1, extensions: ["wav", "wt"], multiple: true },
      { type: "pick", id: 2, extensions: ["png"], multiple: false },
    ]);
    const file = { name: "a.png", data: btoa("\x01\x02\x03") };
    win.__qlPlugin!.receive({ type: "picked", id: 2, files: [file, { name: 3 }, { name: "bad", data: "@@" }] });
    win.__qlPlugin!.receive({ type: "picked", id: 1, files: [] });
    win.__qlPlugin!.receive({ type: "picked", id: 2, files: [] }); // answered already: ignored
    expect(await first).toEqual([]);
    const files = await second;
    expect(files.map((f) => [f.name, Array.from(f.bytes)])).toEqual([["a.png", [1, 2, 3]]]);
  });

  it.each([
    ["audio/*,.wav,.wave,.aif,.aiff,.mp3,.m4a,.aac,.flac,.ogg,.caf", ["wav", "wave", "aif", "aiff", "mp3", "m4a", "aac", "flac", "ogg", "caf"]],
    ["image/*,.png,.jpg,.jpeg,.webp,.gif,.bmp", ["png", "jpg", "jpeg", "webp", "gif", "bmp"]],
    [".wt,audio/*,.WAV", ["wt", "wav"]],
    ["", []],
  ])("extensions of %j", (accept, extensions) => {
    expect(extensionsOf(accept)).toEqual(extensions);
  });
});

describe("interface preferences", () => {
  const storage = (value: string | null) => {
    const kept = new Map<string, string>();
    if (value !== null) kept.set("quillory.uiScale", value).set("quillory.theme", value);
    return { getItem: (k: string) => kept.get(k) ?? null, setItem: (k: string, v: string) => void kept.set(k, v), kept };
  };

  it.each([
    [null, 1],
    ["1.3", 1.3],
    ["0.5", 0.5],
    ["2", 2],
    ["0.49", 1],
    ["2.01", 1],
    ["", 1],
    ["big", 1],
  ])("scale stored as %j is %d", (text, scale) => {
    expect(storedScale(storage(text))).toBe(scale);
  });

  it("posts zoom at start-up only for a scale other than 1, and on every change", () => {
    const { win, posted } = fakeWindow();
    const bridge = new Bridge(win);
    applyStoredScale(storage("1"), bridge);
    const kept = storage("0.85");
    applyStoredScale(kept, bridge);
    changeScale(kept, bridge, 1.15);
    expect(posted).toEqual([
      { type: "zoom", scale: 0.85 },
      { type: "zoom", scale: 1.15 },
    ]);
    expect(kept.kept.get("quillory.uiScale")).toBe("1.15");
    const broken = { getItem: () => { throw new Error("denied"); }, setItem: () => { throw new Error("denied"); } };
    expect(storedScale(broken)).toBe(1);
    expect(() => changeScale(broken, bridge, 1)).not.toThrow();
  });

  it.each([
    [null, false, "midnight"],
    ["paper", false, "paper"],
    ["neon", false, "midnight"],
    ["system", true, "midnight"],
    ["system", false, "daylight"],
  ] as const)("theme stored as %j (dark %s) draws %s", (text, dark, drawn) => {
    expect(resolveTheme(storedTheme(storage(text)), dark)).toBe(drawn);
  });
});
