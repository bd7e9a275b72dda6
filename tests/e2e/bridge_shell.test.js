// The shell's own window on the stand-in server's page: the page sees the global API object with
// the plug-ins' namespaces, and every native command it calls is refused, to the page alone.
"use strict";
const { test } = require("node:test");
const h = require("./harness");
const { assert } = h;

test("the stand-in page sees the global API object and each of its calls is refused with the ACL text", async () => {
  await h.withShell({ env: { STANDIN_PAGE: "bridge" } }, async (b, run) => {
    const report = await h.waitFor("the page's report", () => h.records(b).find((r) => r.kind === "report"), 40000);
    const got = JSON.parse(report.body);
    assert.deepStrictEqual([got.api, got.dialog, got.updater], ["object", "object", "object"]);
    const commands = ["plugin:app|version", "plugin:app|name", "plugin:window|title", "plugin:window|inner_size",
      "plugin:path|join", "plugin:event|listen", "plugin:dialog|message", "plugin:updater|check"];
    assert.deepStrictEqual(Object.keys(got.calls), commands);
    for (const cmd of commands) {
      assert.deepStrictEqual(got.calls[cmd], { ok: false, error: `Command ${cmd} not allowed by ACL` }, cmd);
    }

    run.child.kill("SIGTERM");
    const exit = await run.exited;
    assert.deepStrictEqual([exit.code, exit.signal], [0, null]);
    // The shell is told nothing of the refusals; the update check may report its own failure.
    assert.strictEqual(h.startupLines(exit.stderr), "");
  });
});
