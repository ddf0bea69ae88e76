// The processing commands of the Edit tab: each rewrites the target frames, one frame at a
// time, as one undoable edit of the table model. Invert, Reverse and Clear are plain array
// work; Normalize, Remove DC and Align run in the web module.

import type { Frame, TableModel } from "../model/table";
import type { NumericTools } from "./webmodule";

export type CommandId = "invert" | "reverse" | "normalize" | "removeDc" | "align" | "clear";

export interface Command {
  id: CommandId;
  label: string;
  /** The tooltip, given the phrase that names the targets ("this frame"). */
  tooltip(phrase: string): string;
  /** Whether it needs the web module. */
  numeric: boolean;
  run(frame: Frame, tools: NumericTools): Frame;
}

export const COMMANDS: readonly Command[] = [
  {
    id: "invert",
    label: "Invert",
    tooltip: (p) => `Flip ${p} upside down`,
    numeric: false,
    run: (frame) => frame.map((v) => -v),
  },
  {
    id: "reverse",
    label: "Reverse",
    tooltip: (p) => `Play ${p} backward (reverses the samples, not the frame order)`,
    numeric: false,
    run: (frame) => frame.slice().reverse(),
  },
  {
    id: "normalize",
    label: "Normalize",
    tooltip: (p) => `Scale ${p} to full level, each on its own`,
    numeric: true,
    run: (frame, tools) => tools.normalize(frame, frame.length, false, 1),
  },
  {
    id: "removeDc",
    label: "Remove DC",
    tooltip: (p) => `Center ${p} on zero`,
    numeric: true,
    run: (frame, tools) => tools.removeDc(frame, frame.length),
  },
  {
    id: "align",
    label: "Align to zero",
    tooltip: (p) => `Rotate ${p} to start at a rising zero crossing`,
    numeric: true,
    run: (frame, tools) => tools.alignZeroCrossings(frame, frame.length),
  },
  {
    id: "clear",
    label: "Clear",
    tooltip: (p) => `Silence ${p}`,
    numeric: false,
    run: (frame) => new Float32Array(frame.length),
  },
];

/** The phrase the tooltips use for the current targets. */
export function targetPhrase(model: TableModel): string {
  const count = model.targets.length;
  return count > 1 ? `these ${count} frames` : "this frame";
}

/**
 * Runs a command on the model's targets as one edit. Gives the failure text to show, or null.
 * The web module's failures arrive as thrown errors and come back as their text.
 */
export function runCommand(model: TableModel, command: Command, tools: NumericTools): string | null {
  try {
    return model.transformFrame((frame) => command.run(frame, tools));
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}
