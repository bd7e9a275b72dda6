// A shell built with a plain-http update endpoint refuses to build the application: one fatal
// line, exit status 101, before any server or window.
"use strict";
const { test } = require("node:test");
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const h = require("./harness");
const { assert } = h;

const PROBE = "KELVO_E2E_PROBE";

// Everything mapped on the screen between start() and stop(), as the X server reports it; a
// property set on the root window marks both ends, so that no event is missed or cut off.
async function watchScreen() {
  const xev = spawn("xev", ["-root", "-event", "substructure", "-event", "property"], { stdio: ["ignore", "pipe", "inherit"] });
  let out = "";
  xev.stdout.on("data", (d) => (out += d));
  const marks = () => out.split(`(${PROBE})`).length - 1;
  const mark = async (count) => {
    await h.waitFor("the screen watch", () => {
      execFileSync("xprop", ["-root", "-f", PROBE, "8s", "-set", PROBE, String(Date.now())]);
      return marks() >= count;
    }, 10000, 100);
    return marks();
  };
  const started = await mark(1);
  return {
    async stop() {
      await mark(started + 1);
      xev.kill();
      return out.slice(out.indexOf(`(${PROBE})`));
    },
  };
}

test("an http endpoint: the app is not built, exit 101, no server, no window", async () => {
  const b = h.makeBundle({ executable: process.env.KELVO_INSECURE_SHELL });
  try {
    const screen = await watchScreen();
    const run = h.startShell(b);
    const drained = new Promise((resolve) => run.child.on("close", resolve));
    const exit = await run.exited;
    await drained;
    const seen = await screen.stop();
    assert.deepStrictEqual([exit.code, exit.signal], [101, null]);
    assert.strictEqual(run.stderr,
      "error while running the Kelvo Trellium shell: failed to initialize plug-in `updater`: " +
      "invalid `plugins.updater` settings: The configured updater endpoint must use a secure protocol like `https`.\n");
    assert.strictEqual(run.stdout, "");
    assert.deepStrictEqual(h.records(b), [], "no server was started");
    assert.ok(!fs.existsSync(b.dataDir) && !fs.existsSync(b.logDir), "nothing was written for a run");
    assert.doesNotMatch(seen, /MapNotify/, "no window was shown");
  } finally {
    h.killLeftovers(b);
    b.cleanup();
  }
});
