import { defineConfig } from "vitest/config";

// The page is served from memory by the plug-in under its own scheme, so every asset is
// referenced by an absolute path (/assets/...) and carries a content hash in its name.
export default defineConfig({
  base: "/",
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
