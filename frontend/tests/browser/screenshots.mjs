// Screenshots of each inspector tab at 1180 × 760 in two colour schemes, for looking at the
// editor: node tests/browser/screenshots.mjs [folder] [schemes...]

import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { initMessage, openPage, startBrowser, tableObject } from "./harness.mjs";

const out = process.argv[2] ?? "screenshots";
const schemes = process.argv.slice(3).length ? process.argv.slice(3) : ["midnight", "paper"];
mkdirSync(out, { recursive: true });
const env = await startBrowser();
try {
  for (const scheme of schemes) {
    for (const [shape, table] of [["grid", tableObject(64, 2048, 4, 2)], ["strip", tableObject(64, 2048)]]) {
      const p = await openPage(env, { storage: { "quillory.theme": scheme } });
      await p.receive(initMessage(table));
      await p.page.locator(".cells").click({ position: { x: 120, y: 60 } });
      await p.page.keyboard.press("Shift+ArrowRight");
      await p.page.keyboard.press("Shift+ArrowRight");
      await p.receive({ type: "live", position: [0.4, 0.3, 0], mod: { lfo: [0.6, -0.3, 0.1], env: 0.8, env2: 0.5, vel: 0.8, wheel: 0, pressure: 0, key: 0, cc: [0, 0, 0] } });
      for (const tab of ["Edit", "Sound", "Settings"]) {
        if (shape === "strip" && tab !== "Edit") continue;
        await p.page.getByRole("tab", { name: tab, exact: true }).click();
        await p.page.waitForTimeout(100);
        await p.page.screenshot({ path: join(out, `${scheme}-${shape}-${tab.toLowerCase()}.png`) });
      }
      if (shape === "grid") {
        await p.page.getByRole("tab", { name: "Sound", exact: true }).click();
        await p.page.locator('[data-name="mod-view"] button[data-value="matrix"]').click();
        await p.page.locator(".inspector-body").evaluate((e) => (e.scrollTop = e.scrollHeight));
        await p.page.waitForTimeout(100);
        await p.page.screenshot({ path: join(out, `${scheme}-${shape}-sound-matrix.png`) });
      }
      await p.context.close();
    }
  }
} finally {
  await env.close();
}
