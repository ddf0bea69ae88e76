// The page's side of the contract with the plug-in: detecting it, receiving its messages,
// posting ours (some behind the send gate), the echo values that keep the page from sending
// back what it was just told, and asking the plug-in for files.

import { decodeBytes } from "./samples";

/** A message in either direction: a JSON object with a text "type". */
export interface Message {
  type: string;
  [field: string]: unknown;
}

export type Listener = (message: Message) => void;

/** What the bridge needs of the page's window (the real one, or a stand-in in tests). */
export interface BridgeWindow {
  __QUILLORY_PLUGIN__?: unknown;
  __qlPlugin?: { receive(message: unknown): void };
  ipc?: { postMessage(text: string): void };
}

export type PositionName = "position" | "positionY" | "positionZ";
export const POSITION_NAMES: readonly PositionName[] = ["position", "positionY", "positionZ"];

/** A position change smaller than this against its echo value is not sent. */
export const POSITION_EPSILON = 0.000001;

export interface PickedFile {
  name: string;
  bytes: Uint8Array;
}

/**
 * The "pick" extensions of an accept text: the comma-separated parts that start with ".",
 * trimmed, without the dot, in lower case (media types such as audio/* are dropped).
 */
export function extensionsOf(accept: string): string[] {
  return accept
    .split(",")
    .map((part) => part.trim())
    .filter((part) => part.startsWith("."))
    .map((part) => part.slice(1).toLowerCase());
}

export class Bridge {
  /** True inside the plug-in: the web view sets the flag before any page script runs. */
  readonly plugin: boolean;
  /** Canonical text of the settings last received or sent. */
  settingsEcho = "";
  /** The last value received or sent for each position parameter. */
  readonly positionEcho = new Map<PositionName, number>();

  private readonly listeners = new Map<string, Set<Listener>>();
  private gate = false;
  private pickCounter = 0;

  constructor(private readonly win: BridgeWindow) {
    this.plugin = win.__QUILLORY_PLUGIN__ === true;
    if (this.plugin) win.__qlPlugin = { receive: (message) => this.receive(message) };
  }

  get gateOpen(): boolean {
    return this.gate;
  }

  /** Opens the send gate, once and for good (after the first "init" has been applied). */
  openGate(): void {
    this.gate = true;
  }

  /** Adds a callback for one message type; gives the function that removes it. */
  listen(type: string, callback: Listener): () => void {
    let set = this.listeners.get(type);
    if (!set) this.listeners.set(type, (set = new Set()));
    set.add(callback);
    return () => void set.delete(callback);
  }

  /**
   * Delivers a message from the plug-in to its type's callbacks in registration order. A
   * message without a text "type", or with no callback, is dropped. A callback that throws ends
   * the delivery to those registered after it.
   */
  receive(message: unknown): void {
    if (typeof message !== "object" || message === null) return;
    const type = (message as { type?: unknown }).type;
    if (typeof type !== "string") return;
    const callbacks = this.listeners.get(type);
    if (!callbacks) return;
    try {
      for (const callback of [...callbacks]) callback(message as Message);
    } catch (error) {
      console.error(`The page failed on a "${type}" message`, error);
    }
  }

  /** Posts a message to the plug-in; nothing happens outside it. */
  post(message: Message): void {
    if (!this.plugin) return;
    this.win.ipc?.postMessage(JSON.stringify(message));
  }

  /** Posts only once the send gate is open; dropped before. */
  postGated(message: Message): void {
    if (this.gate) this.post(message);
  }

  /**
   * Posts "param" for a position when it moved by POSITION_EPSILON or more against its echo
   * value, which then becomes the new value.
   */
  sendPosition(name: PositionName, value: number): void {
    const echo = this.positionEcho.get(name);
    if (echo !== undefined && Math.abs(value - echo) < POSITION_EPSILON) return;
    this.positionEcho.set(name, value);
    this.postGated({ type: "param", name, value });
  }

  /**
   * Asks the plug-in for files; the answer is the "picked" message carrying this request's id.
   * A request the plug-in never answers stays open.
   */
  requestFiles(accept: string, multiple = true): Promise<PickedFile[]> {
    const id = ++this.pickCounter;
    return new Promise((resolve) => {
      const stop = this.listen("picked", (message) => {
        if (message.id !== id) return;
        stop();
        resolve(pickedFiles(message.files));
      });
      this.post({ type: "pick", id, extensions: extensionsOf(accept), multiple });
    });
  }
}

/** The files of a "picked" message; entries without a text name and base64 data are skipped. */
function pickedFiles(files: unknown): PickedFile[] {
  if (!Array.isArray(files)) return [];
  const out: PickedFile[] = [];
  for (const file of files) {
    const { name, data } = (file ?? {}) as { name?: unknown; data?: unknown };
    if (typeof name !== "string" || typeof data !== "string") continue;
    try {
      out.push({ name, bytes: decodeBytes(data) });
    } catch {
      // Not base64: this entry is skipped.
    }
  }
  return out;
}
