import { describe, expect, it } from "vitest";
import { TableModel } from "../model/table";
import { shortcut } from "./shortcuts";

const press = (key: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; altKey: boolean }> = {}) => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...mods,
});

function edited(): TableModel {
  const m = new TableModel();
  m.load("T", [new Float32Array(4), new Float32Array(4), new Float32Array(4)]);
  m.toggleKey(1);
  return m;
}

describe("keyboard shortcuts", () => {
  it.each([
    ["Control+Z undoes", press("z", { ctrlKey: true }), (m: TableModel) => m.keys[1] === false && m.canRedo],
    ["⌘Z undoes", press("z", { metaKey: true }), (m: TableModel) => m.keys[1] === false],
    ["Control+Shift+Z redoes", press("Z", { ctrlKey: true, shiftKey: true }), (m: TableModel) => m.keys[1] === true && !m.canRedo],
    ["Control+Y redoes", press("y", { ctrlKey: true }), (m: TableModel) => m.keys[1] === true && !m.canRedo],
    ["Control+A selects every frame", press("a", { ctrlKey: true }), (m: TableModel) => m.selection.size === 3],
    ["K marks the selected frame", press("k"), (m: TableModel) => m.keys[0] === true],
  ])("%s", (_, key, holds) => {
    const m = edited();
    if (key.shiftKey || key.key === "y") m.undo(); // something to redo
    expect(shortcut(m, key)).toBe(true);
    expect(holds(m)).toBe(true);
  });

  it("Escape keeps only the selected frame; other keys are left alone", () => {
    const m = edited();
    m.selectAll();
    expect(shortcut(m, press("Escape"))).toBe(true);
    expect(m.targets).toEqual([0]);
    const version = m.version.peek();
    for (const key of [press("z"), press("a"), press("k", { ctrlKey: true }), press("x", { ctrlKey: true })]) expect(shortcut(m, key)).toBe(false);
    expect(m.version.peek()).toBe(version);
  });
});
