import { render } from "preact";
import { bridge } from "./bridge";
import { applyStoredScale } from "./bridge/prefs";
import { startInPlugin } from "./bridge/startup";
import { Page } from "./app/page";
import { App, applyScaleOutsidePlugin, localStorageOrNone } from "./app/views";
import toolsWasm from "./tools/tools.wasm?url";
import "./style.css";

const storage = localStorageOrNone();
const page = new Page(bridge, storage);

// While the page starts: the stored interface scale (the plug-in zooms the web view).
applyScaleOutsidePlugin(page, applyStoredScale(storage, bridge));

render(<App page={page} />, document.getElementById("app")!);

if (bridge.plugin) startInPlugin(bridge, page);

// The numeric tools module is fetched and compiled while streaming.
void WebAssembly.instantiateStreaming(fetch(toolsWasm)).catch(() => undefined);
