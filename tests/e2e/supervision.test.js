// Supervision of the server child, end to end: every way the shell ends leaves no server behind,
// and a server that ends under the shell's feet leaves the shell and its window alone.
"use strict";
const { test } = require("node:test");
const fs = require("node:fs");
const net = require("node:net");
const path = require("node:path");
const h = require("./harness");
const { assert } = h;

const TITLE = "Kelvo Trellium";
const LAUNCHES = 100;

function serverStarts(b) {
  return h.records(b).filter((r) => r.kind === "start");
}

// Every live process that runs this bundle's server script, whoever started it.
function serversOf(b) {
  const script = path.join(b.bundle, "resources", "runtime");
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let cmdline;
    try {
      cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8");
    } catch {
      continue;
    }
    if (cmdline.split("\0").some((arg) => arg.startsWith(script)) && h.alive(Number(entry))) found.push(Number(entry));
  }
  return found;
}

function portAccepts() {
  return new Promise((resolve) => {
    const socket = net.connect({ host: "127.0.0.1", port: 3080 });
    socket.once("connect", () => { socket.destroy(); resolve(true); });
    socket.once("error", () => resolve(false));
  });
}

// A window of the previous run may outlive its process for a moment, until the X server has
// handled the closed connection.
async function noWindowLeft() {
  await h.waitFor("the last window to go", () => h.windowIds(TITLE).length === 0);
}

test(`${LAUNCHES} launches and window closes in a row leave no server behind`, async (t) => {
  const b = h.makeBundle();
  const began = Date.now();
  try {
    for (let launch = 1; launch <= LAUNCHES; launch++) {
      const run = h.startShell(b);
      try {
        const id = await h.waitForWindow(TITLE);
        const starts = serverStarts(b);
        assert.strictEqual(starts.length, launch, `launch ${launch} starts one server`);
        const server = starts[launch - 1].pid;
        assert.ok(h.alive(server), `launch ${launch}: the server runs while the window is open\n${run.stderr}`);

        h.closeWindow(id);
        const exit = await run.exited;
        assert.deepStrictEqual([exit.code, exit.signal], [0, null], `launch ${launch}: ${exit.stderr}`);
        assert.strictEqual(h.startupLines(exit.stderr), "", `launch ${launch}: nothing but the update check's line`);
        assert.strictEqual(h.alive(server), false, `launch ${launch} leaves its server ${server}`);
        assert.deepStrictEqual(serversOf(b), [], `launch ${launch} leaves no server process`);
        assert.strictEqual(await portAccepts(), false, `launch ${launch} leaves port 3080 free`);
        await noWindowLeft();
      } finally {
        if (run.child.exitCode === null && run.child.signalCode === null) run.child.kill("SIGKILL");
        await run.exited;
      }
    }
    const seconds = (Date.now() - began) / 1000;
    t.diagnostic(`${LAUNCHES} launches in ${seconds.toFixed(1)} s (${(seconds / LAUNCHES).toFixed(2)} s each)`);
  } finally {
    h.killLeftovers(b);
    b.cleanup();
  }
});

for (const signal of ["SIGKILL", "SIGTERM"]) {
  test(`a server ended by ${signal} from outside leaves the shell running, and the exit is clean`, async () => {
    const b = h.makeBundle();
    const run = h.startShell(b);
    try {
      const id = await h.waitForWindow(TITLE);
      const server = serverStarts(b)[0].pid;
      process.kill(server, signal);
      await h.waitFor("the server to end", () => !h.alive(server));

      // The shell has been told of its child's end by now; it and its window carry on.
      assert.strictEqual(run.child.exitCode, null);
      assert.strictEqual(run.child.signalCode, null);
      assert.ok(h.geometry(id).mapped, "the window is still shown");
      assert.deepStrictEqual(h.windowIds(TITLE), [id]);

      // Its event loop still answers: the close is handled and the exit request finds the dead
      // child, whose kill and wait do no harm.
      h.closeWindow(id);
      const exit = await run.exited;
      assert.deepStrictEqual([exit.code, exit.signal], [0, null], exit.stderr);
      assert.strictEqual(h.startupLines(exit.stderr), "");
      assert.deepStrictEqual(serversOf(b), []);
      await noWindowLeft();
    } finally {
      if (run.child.exitCode === null && run.child.signalCode === null) run.child.kill("SIGKILL");
      await run.exited;
      h.killLeftovers(b);
      b.cleanup();
    }
  });
}
