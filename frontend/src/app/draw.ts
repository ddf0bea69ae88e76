// Drawing off the input path: a view marks itself dirty when what it shows changes and draws
// once in the next animation frame, however many changes came in between.

import { useSignalEffect } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";

/** The theme's colours, read once per theme from the document root's custom properties. */
export function readColours(names: readonly string[]): Record<string, string> {
  const style = getComputedStyle(document.documentElement);
  const out: Record<string, string> = {};
  for (const name of names) out[name] = style.getPropertyValue(`--${name}`).trim() || "#888";
  return out;
}

/**
 * Redraws a canvas in the next animation frame after `watch` (which reads the signals the
 * drawing depends on) reports a change, and after the canvas is resized. `draw` reads current
 * values without subscribing.
 */
export function useFrameDraw(watch: () => unknown, draw: (canvas: HTMLCanvasElement) => void) {
  const ref = useRef<HTMLCanvasElement>(null);
  const pending = useRef(0);
  const drawRef = useRef(draw);
  drawRef.current = draw;
  const schedule = () => {
    if (pending.current) return;
    pending.current = requestAnimationFrame(() => {
      pending.current = 0;
      if (ref.current) drawRef.current(ref.current);
    });
  };
  useSignalEffect(() => {
    watch();
    schedule();
  });
  useEffect(() => {
    const canvas = ref.current;
    if (!canvas) return;
    const observer = new ResizeObserver(schedule);
    observer.observe(canvas);
    return () => {
      observer.disconnect();
      cancelAnimationFrame(pending.current);
      pending.current = 0;
    };
  }, []);
  return { ref, schedule };
}
