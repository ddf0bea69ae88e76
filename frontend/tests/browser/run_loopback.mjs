// Runs the browser tests against `quillory-host edit`, or reports them skipped (exit 77) when
// Chromium is missing.
import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { CHROMIUM, hasChromium } from "./harness.mjs";

if (!hasChromium) {
  console.log(`Browser tests skipped: no Chromium at ${CHROMIUM} (scripts/setup.sh installs it)`);
  process.exit(77);
}
const file = fileURLToPath(new URL("./loopback.test.mjs", import.meta.url));
const result = spawnSync(process.execPath, ["--test", "--test-reporter=spec", file], { stdio: "inherit" });
process.exit(result.status ?? 1);
