import { render } from "preact";
import toolsWasm from "./tools/tools.wasm?url";
import "./style.css";

function App() {
  return <main>Quillory</main>;
}

// The numeric tools module is fetched and compiled while streaming.
void WebAssembly.instantiateStreaming(fetch(toolsWasm)).catch(() => undefined);
render(<App />, document.getElementById("app")!);
