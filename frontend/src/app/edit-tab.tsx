// The Edit tab: history, selection, keyframe marks, the processing commands, strip frame
// operations, and the table's size and samples per frame. Every change is one undoable edit.

import { FRAME_SIZES } from "../model/table";
import { COMMANDS, type Command, runCommand, targetPhrase } from "../tools/commands";
import { type NumericTools, numericTools, readyTools } from "../tools/webmodule";
import { WholeField } from "./controls";
import type { Page } from "./page";
import { modifiersOf } from "./table-view";

/** The web module, waited for only while it loads; a module that failed to load is reported. */
async function tools(page: Page): Promise<NumericTools | null> {
  try {
    return readyTools() ?? (await numericTools());
  } catch (error) {
    page.notify(`The numeric tools didn't load: ${error instanceof Error ? error.message : String(error)}`);
    return null;
  }
}

/** Commands that don't use the web module never wait for it. */
const NO_TOOLS = new Proxy({} as NumericTools, {
  get: () => () => {
    throw new Error("The numeric tools aren't loaded yet.");
  },
});

/** Runs a processing command on the targets. */
export async function processTargets(page: Page, command: Command): Promise<void> {
  const numeric = command.numeric ? await tools(page) : NO_TOOLS;
  if (!numeric) return;
  const failure = runCommand(page.model, command, numeric);
  if (failure) page.notify(failure);
}

export async function changeFrameSize(page: Page, n: number): Promise<void> {
  if (n === page.model.frameSize) return;
  const numeric = await tools(page);
  if (!numeric) return;
  // The notice is painted before the work starts: a large table takes a moment.
  page.notify(`Resampling to ${n}…`);
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  try {
    const failure = page.model.resampleTo(n, (samples, from, to) => numeric.resampleTable(samples, from, to));
    if (failure) page.notify(failure);
  } catch (error) {
    page.notify(error instanceof Error ? error.message : String(error));
  }
}

const SHORTCUT = /Mac|iPhone|iPad/.test(navigator.platform) ? "⌘" : "Ctrl+";

export function EditTab({ page }: { page: Page }) {
  const model = page.model;
  model.version.value;
  const phrase = targetPhrase(model);
  const cell = model.cell(model.selected);
  const reshape = (rows: number, layers: number) => {
    const failure = model.apply(model.frames, { rows, layers });
    if (failure) page.notify(failure);
  };
  const selectionText = model.hasSeveralTargets ? `${model.targets.length} frames selected` : `Frame ${model.selected + 1}`;
  return (
    <div class="tab-body edit-tab">
      <section class="group">
        <div class="group-head">
          <h3>History</h3>
        </div>
        <div class="buttons two">
          <button type="button" disabled={!model.canUndo} onClick={() => model.undo()} title={`Undo the last edit (${SHORTCUT}Z)`}>
            Undo
          </button>
          <button
            type="button"
            disabled={!model.canRedo}
            onClick={() => model.redo()}
            title={`Redo the edit you undid (${SHORTCUT}Shift+Z)`}
          >
            Redo
          </button>
        </div>
      </section>

      <section class="group">
        <div class="group-head">
          <h3>Selection</h3>
          <span class="muted" data-name="selection">{selectionText}</span>
        </div>
        <div class="buttons four">
          <button type="button" onClick={() => model.selectAll()} title={`Select every frame (${SHORTCUT}A)`}>
            All
          </button>
          {model.isGrid && (
            <button
              type="button"
              onClick={(e) => model.selectLine("row", cell.y, modifiersOf(e))}
              title="Select the selected frame's row (Shift: the rows between; Ctrl/⌘: add or remove)"
            >
              Row
            </button>
          )}
          {model.isGrid && (
            <button
              type="button"
              onClick={(e) => model.selectLine("column", cell.x, modifiersOf(e))}
              title="Select the selected frame's column (Shift: the columns between; Ctrl/⌘: add or remove)"
            >
              Column
            </button>
          )}
          {model.isVolume && (
            <button
              type="button"
              onClick={(e) => model.selectLine("layer", cell.z, modifiersOf(e))}
              title="Select every frame of this layer"
            >
              Layer
            </button>
          )}
          <button type="button" onClick={() => model.select(model.selected)} title="Keep only the selected frame (Esc)">
            None
          </button>
        </div>
      </section>

      <section class="group">
        <div class="group-head">
          <h3>Keyframes</h3>
        </div>
        <div class="buttons two">
          <button
            type="button"
            aria-pressed={model.keys[model.selected] ?? false}
            class={model.keys[model.selected] ? "on" : ""}
            onClick={() => model.toggleKey(model.selected)}
            title="Mark or unmark the selected frame as a keyframe (K)"
          >
            Keyframe (K)
          </button>
          {model.isGrid && (
            <button type="button" onClick={() => model.keyCorners()} title="Mark the four corner frames as keyframes">
              Key corners
            </button>
          )}
          <button
            type="button"
            class={model.isGrid ? "span" : ""}
            disabled={!model.keys.some((k) => k)}
            onClick={() => model.clearKeys()}
            title="Clear every keyframe mark"
          >
            Unmark all keyframes
          </button>
        </div>
      </section>

      <section class="group">
        <div class="group-head">
          <h3>Process</h3>
          <span class="muted">{phrase}</span>
        </div>
        <div class="buttons three">
          {COMMANDS.map((command) => (
            <button type="button" data-command={command.id} title={command.tooltip(phrase)} onClick={() => void processTargets(page, command)}>
              {command.label}
            </button>
          ))}
        </div>
      </section>

      {model.isStrip && (
        <section class="group">
          <div class="group-head">
            <h3>Frames</h3>
          </div>
          <div class="buttons three">
            <button type="button" onClick={() => model.duplicate(model.selected)} title="Put a copy of the selected frame after it">
              Duplicate
            </button>
            <button
              type="button"
              disabled={model.frameCount <= 1}
              onClick={() => model.remove(model.selected)}
              title="Remove the selected frame"
            >
              Remove
            </button>
            <button type="button" onClick={() => model.reverseOrder()} title="Put the frames in reverse order">
              Reverse order
            </button>
          </div>
        </section>
      )}

      <section class="group">
        <div class="group-head">
          <h3>Size</h3>
          <span class="muted">{model.frameCount} frames</span>
        </div>
        <div class="size-row">
          <label class="field" title="Columns follow from the frame count, rows and layers">
            <span>Columns</span>
            <output data-name="columns">{model.columns}</output>
          </label>
          <span class="times">×</span>
          <WholeField
            label="Rows"
            name="rows"
            value={model.rows}
            min={1}
            max={model.frameCount}
            onChange={(rows) => reshape(rows, model.layers)}
            title="Rows of each layer; the frame count must fill rows × layers"
          />
          <span class="times">×</span>
          <WholeField
            label="Layers"
            name="layers"
            value={model.layers}
            min={1}
            max={model.frameCount}
            onChange={(layers) => reshape(model.rows, layers)}
            title="Layers of the volume; the frame count must fill rows × layers"
          />
        </div>
        <label class="field wide" title="Samples in each frame (changing it resamples the table)">
          <span>Samples per frame</span>
          <select
            data-name="frameSize"
            value={String(model.frameSize)}
            onChange={(e) => void changeFrameSize(page, Number((e.target as HTMLSelectElement).value))}
          >
            {(FRAME_SIZES as readonly number[]).includes(model.frameSize) ? null : (
              <option value={String(model.frameSize)}>{model.frameSize}</option>
            )}
            {FRAME_SIZES.map((n) => (
              <option value={String(n)}>{n}</option>
            ))}
          </select>
        </label>
      </section>
    </div>
  );
}
