// The update task end to end: the shell built against https://127.0.0.1:$KELVO_UPDATE_PORT with a
// throw-away release key, a local HTTPS update server whose authority the shell trusts only
// inside a private mount namespace, the prompt answered with the keyboard, and the relaunch of the
// installed bundle.
"use strict";
const { describe, test, before, after } = require("node:test");
const { spawn, execFileSync } = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const h = require("./harness");
const { assert } = h;

const PORT = Number(process.env.KELVO_UPDATE_PORT);
const ENDPOINT = `https://127.0.0.1:${PORT}/latest.json`;
const BASE = `https://127.0.0.1:${PORT}`;
const RELEASE_KEY = process.env.KELVO_UPDATE_KEY;
const SYSTEM_CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";
const PROMPT_TITLE = "Kelvo Trellium update";
const ARGS = ["--first", "two words"];

const work = fs.mkdtempSync(path.join(os.tmpdir(), "kelvo-update-e2e-"));
const caDir = path.join(work, "ca");
const serverRoot = path.join(work, "root");
const routesFile = path.join(work, "routes.json");
const requestLog = path.join(work, "requests.log");

// The new version: a program that notes how it was started and whether the old server still ran.
const MARKER = `#!/bin/sh
old=$(cat "$KELVO_MARKER_DIR/old-server-pid")
state=gone
if kill -0 "$old" 2>/dev/null && ! grep -q '^State:[[:space:]]*Z' "/proc/$old/status" 2>/dev/null; then state=alive; fi
{
  printf 'program: %s\\n' "$0"
  printf 'old server: %s\\n' "$state"
  for arg in "$@"; do printf 'arg: %s\\n' "$arg"; done
} > "$KELVO_MARKER_DIR/marker.tmp"
mv "$KELVO_MARKER_DIR/marker.tmp" "$KELVO_MARKER_DIR/marker.out"
`;
const NEW_FILE = "0.2.0 release notes\n";

function run(program, args, options = {}) {
  return execFileSync(program, args, { stdio: ["ignore", "pipe", "pipe"], ...options });
}

// Base64 of the whole .minisig file, as the manifest carries it.
function sign(secretKey, file, trustedComment) {
  const sig = `${file}.${crypto.randomBytes(4).toString("hex")}.minisig`;
  const args = ["-S", "-s", secretKey, "-m", file, "-x", sig];
  if (trustedComment !== undefined) args.push("-t", trustedComment);
  run("minisign", args);
  return fs.readFileSync(sig).toString("base64");
}

let signatures;
before(() => {
  run("sh", [path.join(h.SOURCE, "tests", "support", "make_test_ca.sh"), caDir]);
  fs.mkdirSync(serverRoot);
  const app = path.join(work, "stage", "kelvo-trellium.app");
  fs.mkdirSync(path.join(app, "resources"), { recursive: true });
  fs.writeFileSync(path.join(app, "kelvo-trellium"), MARKER, { mode: 0o755 });
  fs.writeFileSync(path.join(app, "resources", "notes.txt"), NEW_FILE);
  const pkg = path.join(serverRoot, "update.tar.gz");
  run("tar", ["-czf", pkg, "-C", path.join(work, "stage"), "kelvo-trellium.app"]);
  // The new version as a whole shell again, to see it come up after the relaunch.
  const shellApp = path.join(work, "shell-stage", "kelvo-trellium.app");
  fs.mkdirSync(shellApp, { recursive: true });
  fs.copyFileSync(process.env.KELVO_SHELL, path.join(shellApp, "kelvo-trellium"));
  fs.chmodSync(path.join(shellApp, "kelvo-trellium"), 0o755);
  fs.cpSync(path.join(h.SOURCE, "demo", "resources"), path.join(shellApp, "resources"), { recursive: true });
  // A link to this machine's node would lead out of the bundle, which the install refuses.
  fs.mkdirSync(path.join(shellApp, "resources", "bin"));
  fs.writeFileSync(path.join(shellApp, "resources", "bin", "node"), `#!/bin/sh\nexec '${process.execPath}' "$@"\n`, { mode: 0o755 });
  fs.writeFileSync(path.join(shellApp, "resources", "notes.txt"), NEW_FILE);
  const shellPkg = path.join(serverRoot, "shell-update.tar.gz");
  run("tar", ["-czf", shellPkg, "-C", path.join(work, "shell-stage"), "kelvo-trellium.app"]);
  const otherKey = path.join(work, "other.key");
  run("minisign", ["-G", "-W", "-f", "-p", path.join(work, "other.pub"), "-s", otherKey]);
  signatures = {
    versioned: sign(RELEASE_KEY, pkg, "timestamp:1700000000\tfile:update.tar.gz\tversion:0.2.0"),
    unversioned: sign(RELEASE_KEY, pkg),
    otherKey: sign(otherKey, pkg, "timestamp:1700000000\tfile:update.tar.gz\tversion:0.2.0"),
    shell: sign(RELEASE_KEY, shellPkg, "timestamp:1700000000\tfile:shell-update.tar.gz\tversion:0.2.0"),
  };
});

after(() => fs.rmSync(work, { recursive: true, force: true }));

function manifest(version, { signature = signatures.versioned, url = `${BASE}/update.tar.gz`, key = "linux-x86_64" } = {}) {
  return { "/latest.json": { json: { version, platforms: { [key]: { url, signature } } } } };
}

function setRoutes(routes) {
  fs.writeFileSync(`${routesFile}.next`, JSON.stringify(routes));
  fs.renameSync(`${routesFile}.next`, routesFile);
  fs.writeFileSync(requestLog, "");
}

function requests() {
  if (!fs.existsSync(requestLog)) return [];
  return fs.readFileSync(requestLog, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l).url);
}

// The shell in a mount namespace of its own in which the system's CA bundle is the test authority;
// the same process (unshare and sh exec it), so its pid and exit status are the shell's.
function startTrusting(b, args = [], extraEnv = {}) {
  const env = { ...process.env, ...b.env, STANDIN_RECORD: b.record, NO_AT_BRIDGE: "1", KELVO_MARKER_DIR: b.dir, ...extraEnv };
  delete env.SSL_CERT_FILE;
  delete env.CURL_CA_BUNDLE;
  const unshare = ["--mount", "--propagation", "private"];
  if (process.getuid() !== 0) unshare.push("--map-root-user");
  const child = spawn("unshare", [...unshare, "sh", "-c", 'mount --bind "$0" "$1" && shift && exec "$@"',
    path.join(caDir, "ca.pem"), SYSTEM_CA_BUNDLE, path.join(b.bundle, "kelvo-trellium"), ...args],
  { env, stdio: ["ignore", "pipe", "pipe"] });
  const shell = { child, stderr: "" };
  child.stderr.on("data", (d) => (shell.stderr += d));
  child.stdout.resume();
  shell.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  // Once every writer of its output pipes has ended (a relaunched version inherits them), so that
  // no late line is missed.
  shell.drained = new Promise((resolve) => child.on("close", resolve));
  return shell;
}

const running = (shell) => shell.child.exitCode === null && shell.child.signalCode === null;

// The shell's own end, which a failed install or restart would never bring.
async function exitOf(shell) {
  try {
    await h.waitFor("the shell's exit", () => !running(shell), 60000);
  } catch (error) {
    error.message += `; its standard error: ${JSON.stringify(shell.stderr)}`;
    throw error;
  }
  return shell.exited;
}

// Other runs on this machine may hold the stand-in's port for a while; a shell started meanwhile
// would talk to their server.
async function portFree(port) {
  const probe = net.createServer();
  const free = await new Promise((resolve) => {
    probe.once("error", () => resolve(false));
    probe.listen(port, "127.0.0.1", () => resolve(true));
  });
  if (free) await new Promise((resolve) => probe.close(resolve));
  return free;
}

async function withBundle(body) {
  const b = h.makeBundle();
  const shells = [];
  try {
    await body(b, async (args, env) => {
      await h.waitFor("port 3080 to be free", () => portFree(3080), 120000, 250);
      const shell = startTrusting(b, args, env);
      shells.push(shell);
      return shell;
    });
  } finally {
    for (const shell of shells) {
      if (running(shell)) shell.child.kill("SIGKILL");
      await shell.exited;
    }
    h.killLeftovers(b);
    b.cleanup();
  }
}

function mappedWindows(title) {
  return h.windowIds(title).filter((id) => (h.geometry(id) || {}).mapped);
}

function windowPid(windowId) {
  try {
    return Number(run("xdotool", ["getwindowpid", windowId]).toString().trim());
  } catch {
    return null;
  }
}

function press(windowId, ...keys) {
  run("xdotool", ["windowfocus", "--sync", windowId]);
  run("xdotool", ["key", ...keys]);
}

// Every way of saying no to the prompt.
const DECLINE = {
  "Escape": (prompt) => press(prompt, "Escape"),
  "Not now": (prompt) => press(prompt, "Tab", "space"),
  "closing the prompt": (prompt) => h.closeWindow(prompt),
};

function serverStart(b) {
  return h.records(b).filter((r) => r.kind === "start").at(-1);
}

async function closeAndExpectCleanExit(b, shell, windowId) {
  const server = serverStart(b);
  h.closeWindow(windowId);
  assert.deepStrictEqual(await exitOf(shell), { code: 0, signal: null });
  await shell.drained;
  if (server) assert.strictEqual(h.alive(server.pid), false, "the server is stopped at exit");
}

// What the bundle holds, path by path, with each file's bytes.
function snapshot(dir) {
  const out = {};
  const walk = (rel) => {
    for (const entry of fs.readdirSync(path.join(dir, rel), { withFileTypes: true })) {
      const p = path.join(rel, entry.name);
      if (entry.isDirectory()) walk(p);
      else if (entry.isSymbolicLink()) out[p] = `-> ${fs.readlinkSync(path.join(dir, p))}`;
      else out[p] = fs.readFileSync(path.join(dir, p)).toString("base64");
    }
  };
  walk("");
  return out;
}

// The check has been answered and its outcome, if silent, has had time to show.
async function afterManifestServed() {
  await h.waitFor("the manifest request", () => requests().includes("/latest.json"));
  await h.sleep(1500);
}

describe("without an update server", () => {
  test("nothing listens at the endpoint: the check's error line, and the shell runs on", async () => {
    await withBundle(async (b, start) => {
      const shell = await start();
      const main = await h.waitForWindow("Kelvo Trellium");
      const line = `update check failed: error sending request for url (${ENDPOINT})\n`;
      await h.waitFor("the check's error line", () => shell.stderr.includes("\n"));
      assert.strictEqual(shell.stderr, line);
      assert.deepStrictEqual(mappedWindows(PROMPT_TITLE), []);
      await closeAndExpectCleanExit(b, shell, main);
    });
  });

  test("an endpoint that holds the check open: the page loads and the window closes meanwhile", async () => {
    const held = [];
    const server = net.createServer((socket) => held.push(socket));
    await new Promise((resolve) => server.listen(PORT, "127.0.0.1", resolve));
    try {
      await withBundle(async (b, start) => {
        const shell = await start();
        const main = await h.waitForWindow("Kelvo Trellium");
        await h.waitFor("the check's connection", () => held.length > 0);
        await h.waitFor("the page request", () => h.records(b).some((r) => r.kind === "request"));
        assert.ok(held.every((s) => !s.destroyed), "the check is still waiting");
        await closeAndExpectCleanExit(b, shell, main);
        assert.strictEqual(shell.stderr, "");
      });
    } finally {
      for (const socket of held) socket.destroy();
      await new Promise((resolve) => server.close(resolve));
    }
  });
});

describe("with the update server", () => {
  let server;
  before(async () => {
    setRoutes({});
    server = spawn("node", [path.join(h.SOURCE, "tests", "support", "https_server.js"),
      "--cert", path.join(caDir, "server.pem"), "--key", path.join(caDir, "server-key.pem"),
      "--port", String(PORT), "--root", serverRoot, "--routes", routesFile, "--log", requestLog],
    { stdio: ["pipe", "pipe", "inherit"] });
    let out = "";
    server.stdout.on("data", (d) => (out += d));
    await h.waitFor("the update server", () => out.startsWith("listening "));
  });
  after(() => server.stdin.end());

  test("no newer version, or 204: no prompt and no output", async () => {
    const rows = [
      ["the running version", manifest("0.1.0-rc.10")],
      ["an older one", manifest("0.1.0-rc.9")],
      ["204", { "/latest.json": { status: 204 } }],
    ];
    for (const [name, routes] of rows) {
      await withBundle(async (b, start) => {
        setRoutes(routes);
        const shell = await start();
        const main = await h.waitForWindow("Kelvo Trellium");
        await afterManifestServed();
        assert.deepStrictEqual(mappedWindows(PROMPT_TITLE), [], name);
        assert.deepStrictEqual(requests(), ["/latest.json"], name);
        await closeAndExpectCleanExit(b, shell, main);
        assert.strictEqual(shell.stderr, "", name);
      });
    }
  });

  test("a newer version prompts before anything is downloaded; the main window stays usable meanwhile", async () => {
    for (const version of ["0.1.0-rc.10+2", "0.1.0"]) {
      await withBundle(async (b, start) => {
        setRoutes(manifest(version));
        const shell = await start();
        const main = await h.waitForWindow("Kelvo Trellium");
        await h.waitForWindow(PROMPT_TITLE);
        assert.deepStrictEqual(requests(), ["/latest.json"], version);
        // The dialog has no parent: closing the main window under it ends the app as usual.
        await closeAndExpectCleanExit(b, shell, main);
        assert.strictEqual(shell.stderr, "", version);
        assert.deepStrictEqual(requests(), ["/latest.json"], version);
      });
    }
  });

  test("consent downloads, verifies and installs, then the new version starts in place of the old", async () => {
    const rows = [
      { name: "v0.2.0 signed for its version, declined each way first", version: "v0.2.0", signature: "versioned",
        declines: Object.keys(DECLINE) },
      { name: "0.2.0 signed without a version", version: "0.2.0", signature: "unversioned", declines: [] },
    ];
    for (const row of rows) {
      await withBundle(async (b, start) => {
        // A declined offer is made again at the next start, and nothing is fetched for it.
        for (const how of row.declines) {
          const name = `${row.name}: ${how}`;
          setRoutes(manifest(row.version, { signature: signatures[row.signature] }));
          const shell = await start();
          const main = await h.waitForWindow("Kelvo Trellium");
          DECLINE[how](await h.waitForWindow(PROMPT_TITLE));
          await h.waitFor("the prompt to go", () => mappedWindows(PROMPT_TITLE).length === 0);
          await h.sleep(1000);
          assert.deepStrictEqual(requests(), ["/latest.json"], name);
          assert.ok(running(shell), name);
          assert.strictEqual(shell.stderr, "", name);
          await closeAndExpectCleanExit(b, shell, main);
        }
        setRoutes(manifest(row.version, { signature: signatures[row.signature] }));

        const shell = await start(ARGS);
        await h.waitForWindow("Kelvo Trellium");
        const prompt = await h.waitForWindow(PROMPT_TITLE);
        const server = serverStart(b);
        fs.writeFileSync(path.join(b.dir, "old-server-pid"), String(server.pid));
        assert.deepStrictEqual(requests(), ["/latest.json"], row.name);
        press(prompt, "Return");

        assert.deepStrictEqual(await exitOf(shell), { code: 0, signal: null }, row.name);
        const marker = path.join(b.dir, "marker.out");
        await h.waitFor("the new version's start", () => fs.existsSync(marker));
        await shell.drained;
        assert.strictEqual(fs.readFileSync(marker, "utf8"),
          [`program: ${path.join(b.bundle, "kelvo-trellium")}`, "old server: gone", ...ARGS.map((a) => `arg: ${a}`), ""].join("\n"),
          row.name);
        assert.strictEqual(h.alive(server.pid), false, row.name);
        assert.deepStrictEqual(requests(), ["/latest.json", "/update.tar.gz"], row.name);
        assert.deepStrictEqual(snapshot(b.bundle), {
          "kelvo-trellium": Buffer.from(MARKER).toString("base64"),
          [path.join("resources", "notes.txt")]: Buffer.from(NEW_FILE).toString("base64"),
        }, row.name);
        assert.strictEqual(shell.stderr, "", row.name);
      });
    }
  });

  test("the relaunched version is a whole new shell: its own server, window and check", async () => {
    await withBundle(async (b, start) => {
      setRoutes(manifest("0.2.0", { url: `${BASE}/shell-update.tar.gz`, signature: signatures.shell }));
      const shell = await start(ARGS);
      await h.waitForWindow("Kelvo Trellium");
      const prompt = await h.waitForWindow(PROMPT_TITLE);
      const oldServer = serverStart(b);
      press(prompt, "Return");
      assert.deepStrictEqual(await exitOf(shell), { code: 0, signal: null });
      assert.strictEqual(h.alive(oldServer.pid), false);

      // The X server may hand the new window the old one's id: the owner's pid tells them apart.
      const main = await h.waitFor("the new version's window",
        () => mappedWindows("Kelvo Trellium").find((id) => windowPid(id) !== shell.child.pid));
      const pid = windowPid(main);
      try {
        assert.deepStrictEqual(fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0"),
          [path.join(b.bundle, "kelvo-trellium"), ...ARGS, ""]);
        const newServer = serverStart(b);
        assert.notStrictEqual(newServer.pid, oldServer.pid);
        assert.ok(h.alive(newServer.pid));
        assert.strictEqual(fs.readFileSync(path.join(b.bundle, "resources", "notes.txt"), "utf8"), NEW_FILE);
        assert.ok(fs.readFileSync(path.join(b.bundle, "kelvo-trellium")).equals(fs.readFileSync(process.env.KELVO_SHELL)));

        // It is still 0.1.0-rc.10, so it is offered the same release again.
        await h.waitForWindow(PROMPT_TITLE);
        assert.deepStrictEqual(requests(), ["/latest.json", "/shell-update.tar.gz", "/latest.json"]);
        h.closeWindow(main);
        await shell.drained;
        await h.waitFor("the new version's exit", () => !h.alive(pid));
        assert.strictEqual(h.alive(newServer.pid), false);
        assert.strictEqual(shell.stderr, "");
      } finally {
        if (h.alive(pid)) process.kill(pid, "SIGKILL");
      }
    });
  });

  test("a failed download or a foreign signature: the error line, no restart, the bundle untouched", async () => {
    const rows = [
      { name: "package answers 404", routes: () => manifest("0.2.0", { url: `${BASE}/missing.tar.gz` }),
        line: "update install failed: `Download request failed with status: 404 Not Found`\n", fetched: "/missing.tar.gz" },
      { name: "signed with another key", routes: () => manifest("0.2.0", { signature: signatures.otherKey }),
        line: "update install failed: The signature was created with a different key than the one provided\n", fetched: "/update.tar.gz" },
    ];
    for (const row of rows) {
      await withBundle(async (b, start) => {
        setRoutes(row.routes());
        const before = snapshot(b.bundle);
        const shell = await start();
        const main = await h.waitForWindow("Kelvo Trellium");
        press(await h.waitForWindow(PROMPT_TITLE), "Return");
        await h.waitFor("the install's error line", () => shell.stderr.includes("\n"));
        assert.strictEqual(shell.stderr, row.line, row.name);
        assert.deepStrictEqual(requests(), ["/latest.json", row.fetched], row.name);
        await h.sleep(1000);
        assert.ok(running(shell), `${row.name}: no restart`);
        assert.ok(h.alive(serverStart(b).pid), `${row.name}: the server runs on`);
        assert.deepStrictEqual(snapshot(b.bundle), before, row.name);
        await closeAndExpectCleanExit(b, shell, main);
        assert.strictEqual(shell.stderr, row.line, row.name);
      });
    }
  });

  test("a line feed from the server stays on the one error line, escaped", async () => {
    const line = "update check failed: invalid value for `pub_date`: expected 'T' and a time after the date " +
      "at position 11, found '\\n'\n";
    await withBundle(async (b, start) => {
      const routes = manifest("0.2.0");
      routes["/latest.json"].json.pub_date = "2020-06-22\nT19:25:57Z";
      setRoutes(routes);
      const shell = await start();
      const main = await h.waitForWindow("Kelvo Trellium");
      await h.waitFor("the check's error line", () => shell.stderr.includes("\n"));
      assert.deepStrictEqual(mappedWindows(PROMPT_TITLE), []);
      await closeAndExpectCleanExit(b, shell, main);
      assert.strictEqual(shell.stderr, line);
    });
  });

  test("a manifest without this platform's package fails the check, newer or not", async () => {
    const line = "update check failed: None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` " +
      "were found in the response `platforms` object\n";
    for (const version of ["0.2.0", "0.1.0-rc.9"]) {
      await withBundle(async (b, start) => {
        setRoutes(manifest(version, { key: "darwin-x86_64" }));
        const shell = await start();
        const main = await h.waitForWindow("Kelvo Trellium");
        await h.waitFor("the check's error line", () => shell.stderr.includes("\n"));
        assert.strictEqual(shell.stderr, line, version);
        assert.deepStrictEqual(mappedWindows(PROMPT_TITLE), [], version);
        assert.deepStrictEqual(requests(), ["/latest.json"], version);
        await closeAndExpectCleanExit(b, shell, main);
      });
    }
  });
});
