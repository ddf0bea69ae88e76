import { render } from "preact";
import { bridge } from "./bridge";
import { applyStoredScale } from "./bridge/prefs";
import { startInPlugin } from "./bridge/startup";
import { Page } from "./app/page";
import { App, applyScaleOutsidePlugin, localStorageOrNone } from "./app/views";
import { numericTools } from "./tools/webmodule";
import "./style.css";

const storage = localStorageOrNone();
const page = new Page(bridge, storage);

// While the page starts: the stored interface scale (the plug-in zooms the web view).
applyScaleOutsidePlugin(page, applyStoredScale(storage, bridge));

render(<App page={page} />, document.getElementById("app")!);

if (bridge.plugin) startInPlugin(bridge, page);

// The numeric tools are loaded once, while the page starts, so the first command runs at once.
numericTools().catch((error: unknown) => page.notify(`The numeric tools didn't load: ${error instanceof Error ? error.message : String(error)}`));
