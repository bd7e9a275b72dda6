// The server's page sends the main window to an application-scheme address that the scheme refuses,
// with markup in it. WebKit shows the refusal on its own error page, whose markup takes the error's
// text as it stands: the address must arrive there as text, so neither its image loads nor its
// handler runs.
"use strict";
const { test } = require("node:test");
const h = require("./harness");
const { assert } = h;

const server = "http://127.0.0.1:3080";
const address = `kelvo:x<img src="${server}/markup-image" ` +
  `onerror="fetch('${server}/report',{method:'POST',mode:'no-cors',body:'markup ran'})">`;

const leaving = (r) => r.kind === "report" && r.body.startsWith('{"leaving"');

test("markup in a refused application-scheme address neither loads nor runs in the main window", async () => {
  await h.withShell({ env: { STANDIN_PAGE: "navigate", STANDIN_NAVIGATE_TO: address } }, async (b, run) => {
    await h.waitFor("the server's page leaving for the address", () => h.records(b).find(leaving), 40000);
    // The refusal and its error page follow at once; a live image would fail and run its handler
    // well within this time.
    await h.sleep(3000);
    const markup = h.records(b).filter((r) =>
      (r.kind === "report" && !leaving(r)) || (r.kind === "request" && r.line === "GET /markup-image"));
    assert.deepStrictEqual(markup, []);

    h.closeWindow(await h.waitForWindow("Kelvo Trellium"));
    const exit = await run.exited;
    assert.deepStrictEqual([exit.code, exit.signal], [0, null]);
    assert.strictEqual(h.startupLines(exit.stderr), "");
  });
});
