// The Settings tab: colour scheme, interface size and the 3-D view's options. The size goes to
// the plug-in as "zoom"; the rest stays in the page's local storage.

import { changeScale, SCALES, storedScale, THEMES, type Theme } from "../bridge/prefs";
import type { Page } from "./page";
import type { View3dOptions } from "./ui-prefs";
import { applyScaleOutsidePlugin, localStorageOrNone } from "./views";
import { useState } from "preact/hooks";

export const THEME_LABELS: Record<Theme, string> = {
  midnight: "Midnight",
  graphite: "Graphite",
  violet: "Violet",
  amber: "Amber",
  daylight: "Daylight",
  paper: "Paper",
  system: "System",
};

const OPTIONS: readonly { key: keyof View3dOptions; label: string }[] = [
  { key: "invertX", label: "Invert horizontal drag" },
  { key: "invertY", label: "Invert vertical drag" },
  { key: "levelColors", label: "Colour lines by level" },
];

export function SettingsTab({ page }: { page: Page }) {
  const ui = page.ui;
  const [scale, setScale] = useState(() => storedScale(localStorageOrNone()));
  const options = ui.view3d.value;
  return (
    <div class="tab-body settings-tab">
      <section class="group">
        <div class="group-head">
          <h3>Colour scheme</h3>
        </div>
        <div class="swatches" role="radiogroup" aria-label="Colour scheme">
          {THEMES.map((t) => (
            <button
              type="button"
              role="radio"
              aria-checked={ui.theme.value === t}
              class={ui.theme.value === t ? "swatch on" : "swatch"}
              data-theme-preview={t}
              onClick={() => (ui.theme.value = t)}
            >
              <span class="chip" aria-hidden="true" />
              {THEME_LABELS[t]}
            </button>
          ))}
        </div>
      </section>
      <section class="group">
        <div class="group-head">
          <h3>Interface size</h3>
        </div>
        <div class="segmented" role="radiogroup" aria-label="Interface size">
          {SCALES.map((s) => (
            <button
              type="button"
              role="radio"
              aria-checked={s === scale}
              class={s === scale ? "on" : ""}
              onClick={() => {
                changeScale(localStorageOrNone(), page.bridge, s);
                applyScaleOutsidePlugin(page, s);
                setScale(s);
              }}
            >
              {Math.round(s * 100)}%
            </button>
          ))}
        </div>
      </section>
      <section class="group">
        <div class="group-head">
          <h3>3-D view</h3>
        </div>
        {OPTIONS.map(({ key, label }) => (
          <label class="check">
            <input
              type="checkbox"
              checked={options[key]}
              onChange={(e) => (ui.view3d.value = { ...ui.view3d.value, [key]: (e.target as HTMLInputElement).checked })}
            />
            {label}
          </label>
        ))}
      </section>
    </div>
  );
}
