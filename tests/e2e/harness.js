// What the end-to-end tests share: a temporary bundle of the built shell with the stand-in
// server, a private home, the shell as a child process, and the X11 tools that look at its window.
"use strict";
const assert = require("node:assert");
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const SHELL = process.env.KELVO_SHELL;
const X11_CLOSE = process.env.KELVO_X11_CLOSE;
const SOURCE = path.resolve(__dirname, "..", "..");
const STANDIN = path.join(SOURCE, "demo", "resources");
const IDENTIFIER = process.env.KELVO_IDENTIFIER || "com.kelvo.trellium";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(what, fn, timeoutMs = 20000, everyMs = 100) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(everyMs);
  }
}

// The processes that run with `home` as HOME: what the tests started there and what it started in
// turn (WebKit's web and network processes outlive a shell that was killed, and keep writing to
// the home's cache).
function processesOfHome(home) {
  const mark = Buffer.from(`\0HOME=${home}\0`);
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    const pid = Number(entry);
    if (!Number.isInteger(pid) || pid === process.pid) continue;
    try {
      if (Buffer.concat([Buffer.from([0]), fs.readFileSync(`/proc/${pid}/environ`)]).includes(mark)) found.push(pid);
    } catch {}
  }
  return found;
}

// Kills them and waits, at most 5 s, until they are gone, so that the home can be removed.
function endProcessesOfHome(home) {
  for (const pid of processesOfHome(home)) try { process.kill(pid, "SIGKILL"); } catch {}
  const deadline = Date.now() + 5000;
  while (processesOfHome(home).some(alive) && Date.now() < deadline) Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 50);
}

// A temporary bundle: <dir>/bundle/kelvo-trellium beside resources/ (the stand-in server and a
// link to this machine's node), and a private home with the XDG folders.
function makeBundle({ node = true, executable = SHELL } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kelvo-e2e-"));
  const bundle = path.join(dir, "bundle");
  fs.mkdirSync(bundle);
  fs.copyFileSync(executable, path.join(bundle, "kelvo-trellium"));
  fs.chmodSync(path.join(bundle, "kelvo-trellium"), 0o755);
  fs.cpSync(STANDIN, path.join(bundle, "resources"), { recursive: true });
  if (node) {
    fs.mkdirSync(path.join(bundle, "resources", "bin"), { recursive: true });
    fs.symlinkSync(execFileSync("sh", ["-c", "command -v node"]).toString().trim(), path.join(bundle, "resources", "bin", "node"));
  }
  const home = path.join(dir, "home");
  const env = {
    HOME: home,
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_STATE_HOME: path.join(home, "state"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    XDG_RUNTIME_DIR: path.join(dir, "runtime"),
  };
  for (const d of Object.values(env)) fs.mkdirSync(d, { recursive: true, mode: 0o700 });
  return {
    dir,
    bundle,
    env,
    dataDir: path.join(env.XDG_DATA_HOME, IDENTIFIER),
    logDir: path.join(env.XDG_STATE_HOME, IDENTIFIER, "logs"),
    record: path.join(dir, "standin-record.jsonl"),
    cleanup() {
      endProcessesOfHome(home);
      fs.rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    },
  };
}

// Starts the shell of `b`; resolves `exited` with {code, signal, stderr}.
function startShell(b, extraEnv = {}, args = []) {
  const env = { ...process.env, ...b.env, STANDIN_RECORD: b.record, NO_AT_BRIDGE: "1", ...extraEnv };
  const child = spawn(path.join(b.bundle, "kelvo-trellium"), args, { env, stdio: ["ignore", "pipe", "pipe"] });
  const run = { child, stderr: "", stdout: "" };
  child.stderr.on("data", (d) => (run.stderr += d));
  child.stdout.on("data", (d) => (run.stdout += d));
  run.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal, stderr: run.stderr })));
  return run;
}

function records(b) {
  if (!fs.existsSync(b.record)) return [];
  return fs.readFileSync(b.record, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
}

function windowIds(title) {
  try {
    return execFileSync("xdotool", ["search", "--name", `^${title}$`], { stdio: ["ignore", "pipe", "ignore"] })
      .toString().split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

async function waitForWindow(title, timeoutMs = 30000) {
  return waitFor(`a window titled "${title}"`, () => {
    for (const id of windowIds(title)) {
      const g = geometry(id);
      if (g && g.mapped) return id;
    }
    return null;
  }, timeoutMs, 200);
}

// Inner size and position on the root window, from xwininfo.
function geometry(id) {
  let text;
  try {
    text = execFileSync("xwininfo", ["-id", id], { stdio: ["ignore", "pipe", "ignore"] }).toString();
  } catch {
    return null;
  }
  const num = (label) => Number((text.match(new RegExp(`${label}:\\s+(-?\\d+)`)) || [])[1]);
  return { x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), width: num("Width"), height: num("Height"),
    mapped: /Map State: IsViewable/.test(text) };
}

function screenSize() {
  const text = execFileSync("xwininfo", ["-root"]).toString();
  return { width: Number(text.match(/Width:\s+(\d+)/)[1]), height: Number(text.match(/Height:\s+(\d+)/)[1]) };
}

function closeWindow(id) {
  execFileSync(X11_CLOSE, [id]);
}

function alive(pid) {
  try {
    process.kill(pid, 0);
  } catch {
    return false;
  }
  // A zombie has ended even though its pid is still taken.
  try {
    return !/^State:\s+Z/m.test(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
  } catch {
    return false;
  }
}

// Every stand-in server still running from the tests is stopped, so that port 3080 is free.
function killLeftovers(b) {
  for (const r of records(b)) if (r.kind === "start" && alive(r.pid)) try { process.kill(r.pid, "SIGKILL"); } catch {}
}

// Runs `body(bundle, run)` with a shell started in a new bundle, and makes sure afterwards that the
// shell and its server are gone and the bundle removed.
async function withShell(options, body) {
  const b = makeBundle(options.bundle || {});
  try {
    if (options.prepare) options.prepare(b);
    const run = startShell(b, options.env || {});
    try {
      await body(b, run);
    } finally {
      if (run.child.exitCode === null && run.child.signalCode === null) run.child.kill("SIGKILL");
      await run.exited;
    }
  } finally {
    killLeftovers(b);
    b.cleanup();
  }
}

// The default build's update endpoint cannot be reached here; its line is the update check's, not
// the start-up's.
function startupLines(stderr) {
  return stderr.split("\n").filter((l) => l && !l.startsWith("update check failed: ")).map((l) => l + "\n").join("");
}

module.exports = { withShell, startupLines, assert, sleep, waitFor, makeBundle, startShell, records, waitForWindow, geometry, screenSize,
  closeWindow, alive, killLeftovers, windowIds, SOURCE, IDENTIFIER };
