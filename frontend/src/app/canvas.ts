// Canvas helpers: every canvas is drawn at the device pixel ratio so lines stay sharp.

/** Sizes the canvas's backing store to its shown size × the pixel ratio; gives the context. */
export function prepare(canvas: HTMLCanvasElement): { g: CanvasRenderingContext2D; width: number; height: number } | null {
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  const w = Math.max(1, Math.round(width * ratio));
  const h = Math.max(1, Math.round(height * ratio));
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  const g = canvas.getContext("2d");
  if (!g) return null;
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.clearRect(0, 0, width, height);
  return { g, width, height };
}

/** A CSS custom property of the document root (the theme's colours). */
export function themeColour(name: string): string {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || "#888";
}

/**
 * Draws one frame as a line through the box, reading at most about two points per pixel so a
 * long frame costs no more than a short one.
 */
export function drawWave(
  g: CanvasRenderingContext2D,
  frame: Float32Array,
  x: number,
  y: number,
  w: number,
  h: number,
): void {
  const n = frame.length;
  if (n === 0) return;
  const points = Math.max(2, Math.min(n, Math.ceil(w * 2)));
  const mid = y + h / 2;
  const half = h / 2;
  g.beginPath();
  for (let p = 0; p < points; p++) {
    const i = Math.min(n - 1, Math.floor((p * n) / points));
    const v = Math.max(-1, Math.min(1, frame[i] ?? 0));
    const px = x + (p / (points - 1)) * w;
    const py = mid - v * half;
    if (p === 0) g.moveTo(px, py);
    else g.lineTo(px, py);
  }
  g.stroke();
}
