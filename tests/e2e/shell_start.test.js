// The shell's main road, end to end: bundle, server child, token, window, exit.
"use strict";
const { test } = require("node:test");
const fs = require("node:fs");
const path = require("node:path");
const h = require("./harness");
const { assert } = h;

const DEFAULT_AGENTS_MD = fs.readFileSync(path.join(h.SOURCE, "tests", "fixtures", "default_agents.md"));

function startRecord(b) {
  return h.records(b).find((r) => r.kind === "start");
}

test("the window opens on the authorised address, sized and centred, and closing it stops the server", async () => {
  await h.withShell({
    env: { QAV_HOME: "/inherited/home", QAV_TELEMETRY_DISABLED: "0", QAV_PRIMARY_RUNTIME: "/inherited/runtime" },
    prepare(b) {
      fs.mkdirSync(b.logDir, { recursive: true });
      fs.writeFileSync(path.join(b.logDir, "qav-web.log"), "old run ?token=stale\n".repeat(100));
    },
  }, async (b, run) => {
    const id = await h.waitForWindow("Kelvo Trellium");
    const g = h.geometry(id);
    const screen = h.screenSize();
    assert.deepStrictEqual([g.width, g.height], [screen.width - 48, screen.height - 48]);
    assert.ok(Math.abs(g.x - (screen.width - g.width) / 2) <= 1 && Math.abs(g.y - (screen.height - g.height) / 2) <= 1,
      `centred: ${JSON.stringify(g)} on ${JSON.stringify(screen)}`);

    const log = fs.readFileSync(path.join(b.logDir, "qav-web.log"), "utf8");
    assert.doesNotMatch(log, /stale/, "the log is emptied at launch");
    const token = log.match(/\?token=(\S+)/)[1];
    const request = await h.waitFor("the page request", () => h.records(b).find((r) => r.kind === "request"));
    assert.strictEqual(request.line, `GET /?token=${token}`);

    const start = startRecord(b);
    const res = path.join(b.bundle, "resources");
    assert.deepStrictEqual(start.argv, [
      path.join(res, "runtime/node_modules/@tarnwick-ai/qav/lib/bin.js"), "web", "--patch",
      path.join(res, "runtime/node_modules/@tarnwick-ai/qav-brand-app/lathen.patch.yml"), "--no-open"]);
    assert.deepStrictEqual(start.env, {
      QAV_HOME: b.dataDir, QAV_TELEMETRY_DISABLED: "1", QAV_PRIMARY_RUNTIME: path.join(res, "runtime/primary/primary-runtime") });
    assert.ok(fs.readFileSync(path.join(b.dataDir, "AGENTS.md")).equals(DEFAULT_AGENTS_MD), "AGENTS.md seeded byte for byte");
    assert.ok(h.alive(start.pid));

    h.closeWindow(id);
    const exit = await run.exited;
    assert.deepStrictEqual([exit.code, exit.signal], [0, null]);
    assert.strictEqual(h.alive(start.pid), false, "the server is gone");
    assert.strictEqual(h.startupLines(exit.stderr), "");
  });
});

test("an existing AGENTS.md, even an empty one, is left alone; SIGTERM stops the server and exits 0", async () => {
  await h.withShell({
    prepare(b) {
      fs.mkdirSync(b.dataDir, { recursive: true });
      fs.writeFileSync(path.join(b.dataDir, "AGENTS.md"), "");
    },
  }, async (b, run) => {
    await h.waitForWindow("Kelvo Trellium");
    assert.strictEqual(fs.readFileSync(path.join(b.dataDir, "AGENTS.md"), "utf8"), "");
    const start = startRecord(b);
    run.child.kill("SIGTERM");
    const exit = await run.exited;
    assert.deepStrictEqual([exit.code, exit.signal], [0, null]);
    assert.strictEqual(h.alive(start.pid), false);
  });
});

test("a token printed before the port opens is found at once", async () => {
  await h.withShell({ env: { STANDIN_TOKEN_WHEN: "before", STANDIN_TOKEN: "early-bird", STANDIN_LISTEN_DELAY_MS: "1500" } },
    async (b, run) => {
      await h.waitForWindow("Kelvo Trellium");
      const request = await h.waitFor("the page request", () => h.records(b).find((r) => r.kind === "request"));
      assert.strictEqual(request.line, "GET /?token=early-bird");
      run.child.kill("SIGTERM");
      assert.strictEqual((await run.exited).code, 0);
    });
});

test("a missing node: the start failure is reported and the window opens all the same", async () => {
  await h.withShell({ bundle: { node: false } }, async (b, run) => {
    await h.waitForWindow("Kelvo Trellium");
    assert.strictEqual(h.startupLines(run.stderr), "failed to start the qav web server: No such file or directory\n");
    run.child.kill("SIGTERM");
    assert.strictEqual((await run.exited).code, 0);
  });
});
