// The page's web module: numeric wavetable tools compiled from C++ to WebAssembly.
// Generated from webmodule/js/*.js by the build; import it and await `ready` before calling.
// In Node it reads webmodule.wasm beside this file; in a browser it fetches it from there.

const wasmUrl = new URL('./webmodule.wasm', import.meta.url);
let wasm = null;

const isNode = typeof process !== 'undefined' && process.versions != null &&
  process.versions.node != null;

async function compileModule() {
  if (isNode && wasmUrl.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return WebAssembly.compile(await readFile(wasmUrl));
  }
  const response = await fetch(wasmUrl);
  if (!response.ok) throw new Error(`Couldn't load ${wasmUrl}: ${response.status}`);
  // Streaming compilation needs the server to say "application/wasm"; otherwise compile the bytes.
  const type = response.headers.get('Content-Type') ?? '';
  return WebAssembly.compileStreaming && type.startsWith('application/wasm')
    ? WebAssembly.compileStreaming(response)
    : WebAssembly.compile(await response.arrayBuffer());
}

// The few system calls the C library makes, answered without a system: no files, no arguments,
// no environment; output goes to the console; anything else reports "not supported".
function systemImports(module) {
  const ENOSYS = 52;
  const view = () => new DataView(wasm.memory.buffer);
  const text = new TextDecoder();
  const known = {
    fd_write(fd, iovs, count, written) {
      const v = view();
      let total = 0;
      let line = '';
      for (let i = 0; i < count; i++) {
        const ptr = v.getUint32(iovs + i * 8, true);
        const len = v.getUint32(iovs + i * 8 + 4, true);
        line += text.decode(new Uint8Array(wasm.memory.buffer, ptr, len));
        total += len;
      }
      if (line.trim() !== '') (fd === 2 ? console.error : console.log)(line.replace(/\n$/, ''));
      v.setUint32(written, total, true);
      return 0;
    },
    environ_sizes_get(count, size) {
      view().setUint32(count, 0, true);
      view().setUint32(size, 0, true);
      return 0;
    },
    args_sizes_get(count, size) {
      view().setUint32(count, 0, true);
      view().setUint32(size, 0, true);
      return 0;
    },
    environ_get() { return 0; },
    args_get() { return 0; },
    clock_time_get(id, precision, out) {
      view().setBigUint64(out, BigInt(Math.round(performance.now() * 1e6)), true);
      return 0;
    },
    random_get(ptr, len) {
      crypto.getRandomValues(new Uint8Array(wasm.memory.buffer, ptr, len));
      return 0;
    },
    proc_exit(status) { throw new Error(`the web module exited with status ${status}`); },
  };
  const imports = {};
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    if (kind !== 'function') continue;
    imports[from] ??= {};
    imports[from][name] = known[name] ?? (() => ENOSYS);
  }
  return imports;
}

async function load() {
  const module = await compileModule();
  const instance = await WebAssembly.instantiate(module, systemImports(module));
  wasm = instance.exports;
  if (wasm._initialize) wasm._initialize();
}

/** Resolves once the module is loaded; every function below needs it. */
export const ready = load();

function exportsOrThrow() {
  if (wasm === null) throw new Error('The web module is not loaded yet: await ready first.');
  return wasm;
}

// An argument copied into the module's memory, freed by `call` after the call.
class Block {
  constructor(ptr, len) {
    this.ptr = ptr;
    this.len = len;
  }
}

// The module's memory is 32-bit: 2 GiB for one argument is far beyond any table.
const MAX_ARGUMENT_BYTES = 2 ** 31;

function allocate(bytes) {
  if (bytes > MAX_ARGUMENT_BYTES) throw new Error('The web module cannot take that many samples.');
  const ptr = exportsOrThrow().wm_alloc(bytes);
  if (ptr === 0) throw new Error('The web module is out of memory.');
  return ptr;
}

// A Float32Array or an array of numbers, copied in once: {ptr, len} with len in floats.
function floatsIn(values) {
  const floats = values instanceof Float32Array ? values : Float32Array.from(values ?? []);
  const ptr = allocate(floats.length * 4);
  new Float32Array(wasm.memory.buffer, ptr, floats.length).set(floats);
  return new Block(ptr, floats.length);
}

// Bytes (a Uint8Array, an ArrayBuffer or an array), copied in once: {ptr, len} with len in bytes.
function bytesIn(values) {
  const bytes = values instanceof Uint8Array ? values
    : values instanceof ArrayBuffer ? new Uint8Array(values) : Uint8Array.from(values ?? []);
  const ptr = allocate(bytes.length);
  new Uint8Array(wasm.memory.buffer, ptr, bytes.length).set(bytes);
  return new Block(ptr, bytes.length);
}

// A string as UTF-8: {ptr, len} with len in bytes.
function textIn(value) {
  return bytesIn(new TextEncoder().encode(String(value)));
}

// Calls wm_<name>. Blocks made by floatsIn / bytesIn / textIn pass as pointer and length and are
// freed afterwards; booleans pass as 0 or 1. A failure throws an Error with the module's message.
function call(name, ...args) {
  const exports = exportsOrThrow();
  const flat = [];
  for (const arg of args) {
    if (arg instanceof Block) flat.push(arg.ptr, arg.len);
    else if (typeof arg === 'boolean') flat.push(arg ? 1 : 0);
    else flat.push(arg);
  }
  let status;
  try {
    status = exports[`wm_${name}`](...flat);
  } finally {
    for (const arg of args) if (arg instanceof Block) exports.wm_free(arg.ptr);
  }
  if (status !== 0) {
    const bytes = new Uint8Array(exports.memory.buffer, exports.wm_error_ptr(), exports.wm_error_len());
    throw new Error(new TextDecoder().decode(bytes));
  }
}

// The last call's samples, copied out of the module.
function resultFloats() {
  const exports = exportsOrThrow();
  return new Float32Array(exports.memory.buffer, exports.wm_result_ptr(), exports.wm_result_len()).slice();
}

function resultNumber() {
  return exportsOrThrow().wm_result_number();
}

function resultJson() {
  const exports = exportsOrThrow();
  const bytes = new Uint8Array(exports.memory.buffer, exports.wm_result_ptr(), exports.wm_result_len());
  return JSON.parse(new TextDecoder().decode(bytes));
}
