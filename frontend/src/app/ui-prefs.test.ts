import { describe, expect, it } from "vitest";
import { DEFAULT_LAYOUT, LAYOUT_KEY, UiPrefs, VIEW3D_KEY, VIEW3D_OPTIONS_KEY } from "./ui-prefs";

function storage(items: Record<string, string> = {}) {
  const map = new Map(Object.entries(items));
  return { map, getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v) };
}

describe("view preferences in local storage", () => {
  it.each([
    ["nothing stored", {}, DEFAULT_LAYOUT],
    ["text that is not JSON", { [LAYOUT_KEY]: "{oops" }, DEFAULT_LAYOUT],
    [
      "widths out of range, wrong types and unknown tabs",
      { [LAYOUT_KEY]: JSON.stringify({ libWidth: 50, sideWidth: 900, sheetShare: "half", sideTab: "library", modView: "matrix", libOpen: false }) },
      { ...DEFAULT_LAYOUT, libWidth: 160, sideWidth: 480, modView: "matrix", libOpen: false },
    ],
  ])("reads the layout from %s", (_, items, layout) => {
    expect(new UiPrefs(storage(items)).layout.peek()).toEqual(layout);
  });

  it("reads the 3-D view's angles and options over their defaults and writes changes back", () => {
    const s = storage({ [VIEW3D_KEY]: JSON.stringify({ yaw: 1.2 }), [VIEW3D_OPTIONS_KEY]: JSON.stringify({ invertY: true, levelColors: 1 }) });
    const ui = new UiPrefs(s);
    expect(ui.angles.peek()).toEqual({ yaw: 1.2, pitch: 0.55 });
    expect(ui.view3d.peek()).toEqual({ levelColors: false, invertX: false, invertY: true });
    ui.setLayout({ sideTab: "sound" });
    expect(JSON.parse(s.map.get(LAYOUT_KEY)!)).toEqual({ ...DEFAULT_LAYOUT, sideTab: "sound" });
    ui.theme.value = "paper";
    expect(s.map.get("quillory.theme")).toBe("paper");
  });
});
