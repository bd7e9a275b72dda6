// A program on the desktop layer with the shell's access tables: its local page, served on the
// application scheme, may call "plugin:window|title" in the window labelled "main" and nowhere else.
"use strict";
const { test } = require("node:test");
const http = require("node:http");
const { spawn } = require("node:child_process");
const h = require("./harness");
const { assert } = h;

// The frame of another origin that the page in "main" embeds: it reports what it can reach of the
// bridge, and what a call posted to the top frame's bridge gets.
const framePage = `<!doctype html><meta charset="utf-8"><script>
  const report = { webkit: typeof window.webkit, api: typeof window.__DESKTOP__ };
  window.addEventListener("message", (event) => {
    if (!event.data || event.data["kelvo-bridge"] !== "reply") return;
    report.reply = JSON.parse(event.data.text);
    fetch("/frame-report", { method: "POST", body: JSON.stringify(report) });
  });
  parent.postMessage({ "kelvo-bridge": "call", body: JSON.stringify({ id: 1, cmd: "plugin:window|title", args: {} }) }, "*");
</script>`;

function reportServer() {
  const reports = [];
  const server = http.createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      if (req.url === "/frame") {
        res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end(framePage);
        return;
      }
      if (req.method === "POST") reports.push({ path: req.url, body: JSON.parse(body) });
      res.writeHead(204, { "Access-Control-Allow-Origin": "*" }).end();
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ server, reports })));
}

test("the local page gets the title in the window labelled main and is refused in main2", async () => {
  const { server, reports } = await reportServer();
  const url = `http://127.0.0.1:${server.address().port}`;
  const child = spawn(process.env.KELVO_BRIDGE_APP, [], {
    env: { ...process.env, KELVO_BRIDGE_SERVER: url, NO_AT_BRIDGE: "1" }, stdio: ["ignore", "inherit", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  try {
    const of = (path, window) => reports.find((r) => r.path === path && (!window || r.body.window === window));
    await h.waitFor("the reports of both windows and of the frame",
      () => of("/report", "main") && of("/report", "main2") && of("/frame-report"), 30000);

    const main = of("/report", "main").body;
    // The X server names its screen's monitor as it likes.
    const monitorName = main.queries && main.queries.primaryMonitor.value ? main.queries.primaryMonitor.value.name : undefined;
    assert.deepStrictEqual(main, {
      window: "main", api: "object", pageWebkit: "undefined", contentType: "text/html",
      title: { ok: true, value: "Bridge main" },
      innerSize: { ok: true, value: { width: 480, height: 360 } },
      queries: {
        // Without a window manager there is no frame around the window.
        outerSize: { ok: true, value: { width: 480, height: 360 } },
        scaleFactor: { ok: true, value: 1 },
        isVisible: { ok: true, value: true },
        isResizable: { ok: true, value: true },
        isFullscreen: { ok: true, value: false },
        theme: { ok: true, value: "light" },
        primaryMonitor: { ok: true, value: { name: monitorName, position: { x: 0, y: 0 }, size: { width: 1300, height: 820 },
          workArea: { position: { x: 0, y: 0 }, size: { width: 1300, height: 820 } }, scaleFactor: 1 } },
        windows: { ok: true, value: ["main", "main2"] },
        webviewSize: { ok: true, value: { width: 480, height: 360 } },
        otherTitle: { ok: true, value: "Bridge main2" },
        join: { ok: true, value: "/srv/app/index.html" },
        version: { ok: true, value: "0.0.1" },
        exit: { ok: false, error: "Command plugin:app|exit not allowed by ACL" },
        menu: { ok: false, error: "plugin:menu|new is not available in this shell" },
      },
      missing: 404, otherHost: "failed", event: { n: 1 },
    });
    assert.deepStrictEqual(of("/report", "main2").body, {
      window: "main2", api: "object", pageWebkit: "undefined", contentType: "text/html",
      title: { ok: false, error: "Command plugin:window|title not allowed by ACL" },
    });
    // The page's world has no way to the native side; a frame's call to the top frame is refused.
    assert.deepStrictEqual(of("/frame-report").body, {
      webkit: "undefined", api: "undefined",
      reply: { id: null, ok: false, payload: "the page bridge takes calls from its top-level document only" },
    });

    for (const title of ["Bridge main", "Bridge main2"]) h.closeWindow(await h.waitForWindow(title));
    assert.deepStrictEqual(await exited, { code: 0, signal: null });
    assert.strictEqual(stderr, "");
  } finally {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
    await exited;
    server.close();
  }
});
