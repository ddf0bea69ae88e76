// `quillory-host edit` under hostile requests: no token, a foreign Origin, a huge or malformed
// WebSocket frame. Each is refused and the server keeps serving. Also the WebSocket's own
// duties: pings answered, a fragmented message put together again, a second page replacing
// the first. Raw sockets, so the bytes on the wire are exactly the test's.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { connect } from "node:net";
import { after, before, describe, it } from "node:test";
import { CLAP, HOST, startHost, wav } from "./loopback.mjs";

let host;
before(async () => (host = await startHost()));
after(() => host?.kill());

/** A GET with these headers; resolves to the status code. */
function get(path, headers = {}) {
  return fetch(host.origin + path, { headers }).then((r) => r.status);
}

/** A client frame: FIN set unless `more`, masked as a client must. */
function frame(opcode, payload, { more = false, length = payload.length, mask = true } = {}) {
  const head = [(more ? 0 : 0x80) | opcode];
  if (length < 126) head.push((mask ? 0x80 : 0) | length);
  else if (length < 65536) head.push((mask ? 0x80 : 0) | 126, length >> 8, length & 255);
  else {
    head.push((mask ? 0x80 : 0) | 127);
    for (let i = 7; i >= 0; i--) head.push(Number((BigInt(length) >> BigInt(8 * i)) & 255n));
  }
  if (!mask) return Buffer.concat([Buffer.from(head), payload]);
  const key = randomBytes(4);
  const masked = Buffer.from(payload.map((b, i) => b ^ key[i % 4]));
  return Buffer.concat([Buffer.from(head), key, masked]);
}

/** A WebSocket to /ipc over a raw socket: the handshake's status, then frames as they come. */
async function socket(headers = {}, on = host) {
  const s = connect(Number(new URL(on.origin).port), "127.0.0.1");
  await new Promise((r) => s.once("connect", r));
  const lines = [
    `GET /ipc?token=${on.token} HTTP/1.1`,
    `Host: ${new URL(on.origin).host}`,
    "Upgrade: websocket",
    "Connection: Upgrade",
    `Sec-WebSocket-Key: ${randomBytes(16).toString("base64")}`,
    "Sec-WebSocket-Version: 13",
    ...Object.entries(headers).map(([k, v]) => `${k}: ${v}`),
  ];
  s.write(`${lines.join("\r\n")}\r\n\r\n`);
  let buffer = Buffer.alloc(0);
  const frames = [];
  let status = null;
  let closed = false;
  const waiters = [];
  const wake = () => waiters.splice(0).forEach((w) => w());
  s.on("data", (d) => {
    buffer = Buffer.concat([buffer, d]);
    if (status === null) {
      const end = buffer.indexOf("\r\n\r\n");
      if (end < 0) return;
      status = Number(buffer.subarray(0, end).toString().split(" ")[1]);
      buffer = buffer.subarray(end + 4);
    }
    for (;;) {
      if (buffer.length < 2) break;
      let length = buffer[1] & 127;
      let at = 2;
      if (length === 126) (length = buffer.readUInt16BE(2)), (at = 4);
      else if (length === 127) (length = Number(buffer.readBigUInt64BE(2))), (at = 10);
      if (buffer.length < at + length) break;
      frames.push({ opcode: buffer[0] & 15, payload: buffer.subarray(at, at + length) });
      buffer = buffer.subarray(at + length);
    }
    wake();
  });
  s.on("close", () => ((closed = true), wake()));
  s.on("error", () => {});
  const until = async (test, ms = 5000) => {
    const end = Date.now() + ms;
    while (!test()) {
      if (Date.now() > end) throw new Error("timed out");
      await new Promise((r) => (waiters.push(r), setTimeout(r, 50)));
    }
  };
  await until(() => status !== null || closed);
  return { s, frames, status: () => status, closed: () => closed, until, send: (b) => s.write(b) };
}

const texts = (ws) => ws.frames.filter((f) => f.opcode === 1).map((f) => JSON.parse(f.payload.toString()));

describe("requests without the right to the page", () => {
  it("answers 403 without the token or cookie, or with a foreign Origin", async () => {
    const cases = [
      ["/", {}, 403],
      ["/?token=wrong", {}, 403],
      ["/", { Cookie: "quillory_token=wrong" }, 403],
      [`/?token=${host.token}`, { Origin: "http://evil.example" }, 403],
      [`/?token=${host.token}`, { Origin: "http://localhost" + host.origin.slice(16) }, 403],
      [`/?token=${host.token}`, {}, 200],
      ["/", { Cookie: `other=1; quillory_token=${host.token}` }, 200],
      [`/?token=${host.token}`, { Origin: host.origin }, 200],
    ];
    for (const [path, headers, status] of cases) assert.equal(await get(path, headers), status, `${path} ${JSON.stringify(headers)}`);
  });

  it("sets the token cookie HttpOnly and SameSite=Strict with the page", async () => {
    const response = await fetch(host.url);
    assert.match(response.headers.get("set-cookie"), new RegExp(`^quillory_token=${host.token};.*HttpOnly.*SameSite=Strict`));
  });

  it("refuses a WebSocket from a foreign Origin", async () => {
    const ws = await socket({ Origin: "http://evil.example" });
    assert.equal(ws.status(), 403);
    ws.s.destroy();
  });
});

describe("the WebSocket", () => {
  it("answers pings and puts a fragmented message together", async () => {
    const ws = await socket();
    assert.equal(ws.status(), 101);
    ws.send(frame(9, Buffer.from("are you there")));
    await ws.until(() => ws.frames.some((f) => f.opcode === 10));
    assert.equal(ws.frames.find((f) => f.opcode === 10).payload.toString(), "are you there");
    const ready = Buffer.from(JSON.stringify({ type: "ready" }));
    ws.send(frame(1, ready.subarray(0, 5), { more: true }));
    ws.send(frame(0, ready.subarray(5)));
    await ws.until(() => texts(ws).some((m) => m.type === "init"));
    ws.s.destroy();
  });

  it("hands the instance to a second connection, which replaces the first", async () => {
    const first = await socket();
    const second = await socket();
    await first.until(() => first.closed() || first.frames.some((f) => f.opcode === 8));
    second.send(frame(1, Buffer.from(JSON.stringify({ type: "ready" }))));
    await second.until(() => texts(second).some((m) => m.type === "init"));
    assert.deepEqual(texts(first), []);
    first.s.destroy();
    second.s.destroy();
  });

  it("takes a message of 64 MB", async () => {
    const ws = await socket();
    // A "tick" padded with spaces to 64 MiB: the instance answers it with "live".
    const text = Buffer.alloc(64 * 1024 * 1024, 0x20);
    text.write(JSON.stringify({ type: "tick" }));
    ws.send(frame(1, text));
    await ws.until(() => texts(ws).some((m) => m.type === "live"), 30000);
    ws.s.destroy();
  });

  for (const [name, bytes] of [
    ["a frame claiming 2^40 bytes", () => frame(1, Buffer.alloc(0), { length: 2 ** 40 })],
    ["an unmasked frame", () => frame(1, Buffer.from("{}"), { mask: false })],
    ["a frame with reserved bits", () => Buffer.from([0xf1, 0x80, 0, 0, 0, 0])],
    ["text that isn't UTF-8", () => frame(1, Buffer.from([0xc3, 0x28]))],
  ]) {
    it(`closes the connection for ${name} and keeps serving`, async () => {
      const ws = await socket();
      ws.send(bytes());
      await ws.until(() => ws.closed() || ws.frames.some((f) => f.opcode === 8));
      ws.s.destroy();
      assert.equal(await get(`/?token=${host.token}`), 200);
    });
  }
});

describe("the program", () => {
  let dir;
  before(() => (dir = mkdtempSync(join(tmpdir(), "quillory-edit-"))));
  after(() => rmSync(dir, { recursive: true, force: true }));

  /** A saved state with Position X at `x`, written by quillory-host render. */
  function savedState(name, x) {
    writeFileSync(join(dir, "empty.txt"), "tempo 120\n");
    const path = join(dir, name);
    execFileSync(HOST, ["render", CLAP, join(dir, "empty.txt"), join(dir, "out.wav"), "--seconds", "0.05", "--param", `1=${x}`, "--save-state", path]);
    return path;
  }

  /** The next "init" the instance sends a page that says "ready". */
  async function init(on, ws) {
    ws ??= await socket({}, on);
    const seen = texts(ws).length;
    ws.send(frame(1, Buffer.from(JSON.stringify({ type: "ready" }))));
    await ws.until(() => texts(ws).slice(seen).some((m) => m.type === "init"));
    return { ws, message: texts(ws).slice(seen).find((m) => m.type === "init") };
  }

  it("applies --state, then --table, and a state line restores a state with a fresh init", async () => {
    const samples = Array.from({ length: 4 * 2048 }, (_, i) => Math.sin((2 * Math.PI * i) / 2048) * 0.5);
    writeFileSync(join(dir, "four.wav"), wav(samples));
    const other = await startHost(["--state", savedState("a.json", 0.3), "--table", join(dir, "four.wav")]);
    try {
      const { ws, message } = await init(other);
      assert.ok(Math.abs(message.position[0] - 0.3) < 1e-6);
      const table = Buffer.from(message.table.data, "base64");
      assert.equal(table.length, samples.length * 4);
      other.command(`state ${savedState("b.json", 0.8)}`);
      await ws.until(() => texts(ws).filter((m) => m.type === "init").length === 2);
      const fresh = texts(ws).filter((m) => m.type === "init")[1];
      assert.ok(Math.abs(fresh.position[0] - 0.8) < 1e-6);
      ws.s.destroy();
    } finally {
      other.kill();
    }
  });

  it("ends with status 0 on SIGTERM", async () => {
    const other = await startHost();
    other.terminate();
    assert.deepEqual(await other.exited, { code: 0, signal: null });
  });
});
