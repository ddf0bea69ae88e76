import { expect, it } from "vitest";
import { layoutCells } from "./layout";

it.each([
  // A long strip wraps; a grid keeps its own shape; every frame has exactly one cell.
  { count: 64, columns: 64, rows: 1, width: 1100, height: 230, across: 13, lines: 5 },
  { count: 5, columns: 5, rows: 1, width: 1100, height: 230, across: 5, lines: 1 },
  { count: 16, columns: 4, rows: 4, width: 1100, height: 230, across: 4, lines: 4 },
  { count: 1, columns: 1, rows: 1, width: 300, height: 300, across: 1, lines: 1 },
])("lays $count frames out as $across × $lines", ({ count, columns, rows, width, height, across, lines }) => {
  const layout = layoutCells(count, columns, rows, width, height);
  expect([layout.columns, layout.lines]).toEqual([across, lines]);
  const seen = new Set<number>();
  for (let k = 0; k < count; k++) {
    const { column, line } = layout.at(k);
    expect(layout.k(column, line)).toBe(k);
    seen.add(line * across + column);
  }
  expect(seen.size).toBe(count);
  expect(layout.k(across, 0)).toBeNull();
});
