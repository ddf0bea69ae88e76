import { existsSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// The web module comes from the plug-in's build (QUILLORY_WEBMODULE_DIR, set by build.cmake):
// webmodule.mjs finds webmodule.wasm beside itself through import.meta.url, which the bundler
// turns into a content-hashed file under /assets/. Unit tests, and the development server
// without that folder, use the script fallback of the same functions.
function webmodulePath(): string {
  const dir = process.env.QUILLORY_WEBMODULE_DIR;
  if (!dir || process.env.VITEST) return fileURLToPath(new URL("./src/tools/fallback.ts", import.meta.url));
  const module = join(dir, "webmodule.mjs");
  if (!existsSync(module) || !existsSync(join(dir, "webmodule.wasm"))) {
    throw new Error(`The web module is not built: ${module} or webmodule.wasm is missing`);
  }
  return module;
}

// The page is served from memory by the plug-in under its own scheme, so every asset is
// referenced by an absolute path (/assets/...) and carries a content hash in its name.
export default defineConfig({
  base: "/",
  resolve: {
    alias: { "quillory-webmodule": webmodulePath() },
  },
  build: {
    outDir: process.env.QUILLORY_FRONTEND_DIST ?? "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    // Nothing is inlined as a data address: the web module must arrive as its own file.
    assetsInlineLimit: 0,
    target: "es2022",
  },
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
  },
});
