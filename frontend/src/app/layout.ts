// Where each frame of the current layer sits in the table view. A grid or volume layer is
// shown as its columns × rows; a strip wraps into as many lines as make its cells largest.

/** Cells a little wider than tall read best as waveforms. */
const CELL_ASPECT = 1.6;

export interface CellLayout {
  columns: number;
  lines: number;
  cellWidth: number;
  cellHeight: number;
  /** The cell (column, line) of the layer's k-th frame, counted along the lines. */
  at(k: number): { column: number; line: number };
  /** The layer's k for a cell, or null past the last frame. */
  k(column: number, line: number): number | null;
}

export function layoutCells(count: number, columns: number, rows: number, width: number, height: number): CellLayout {
  let across = columns;
  let lines = rows;
  if (rows === 1 && count > 1) {
    let best = 0;
    for (let c = 1; c <= count; c++) {
      const r = Math.ceil(count / c);
      const size = Math.min(width / c, (height / r) * CELL_ASPECT);
      if (size > best) {
        best = size;
        across = c;
        lines = r;
      }
    }
  }
  const total = across * lines;
  return {
    columns: across,
    lines,
    cellWidth: width / across,
    cellHeight: height / lines,
    at: (k) => ({ column: k % across, line: Math.floor(k / across) }),
    k: (column, line) => {
      const k = line * across + column;
      return column >= 0 && column < across && line >= 0 && k < Math.min(total, count) ? k : null;
    },
  };
}
