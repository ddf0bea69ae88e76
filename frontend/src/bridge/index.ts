// The page's one bridge. The plug-in flag is read as this module loads: the web view sets it
// before any page script runs.

import { Bridge, type BridgeWindow } from "./bridge";

export const bridge = new Bridge(window as unknown as BridgeWindow);
