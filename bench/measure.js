// Measures the shell against its peers, side by side in one run, and prints one table.
// Run by bench/run, which builds the programs and provides the X server (DISPLAY) and a network
// namespace of its own for port 3080.
//
//   node bench/measure.js <build folder> <work folder>
"use strict";
const { spawn, spawnSync, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");

const BUILD = path.resolve(process.argv[2]);
const WORK = path.resolve(process.argv[3]);
const SOURCE = path.resolve(__dirname, "..");
const ROUNDS = Number(process.env.BENCH_ROUNDS || 10);
const UPDATE_ROUNDS = Number(process.env.BENCH_UPDATE_ROUNDS || 5);
const PACKAGE_MB = Number(process.env.BENCH_PACKAGE_MB || 200);
// Resident memory is read this long after the first paint, once the page and the update check
// have settled.
const SETTLE_MS = 2000;
const IDENTIFIER = "com.kelvo.trellium";
const SERVER_SCRIPT = "runtime/node_modules/@tarnwick-ai/qav/lib/bin.js";
const PATCH_FILE = "runtime/node_modules/@tarnwick-ai/qav-brand-app/lathen.patch.yml";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const nowMs = () => performance.timeOrigin + performance.now();
const log = (text) => process.stderr.write(`bench: ${text}\n`);

async function waitFor(what, fn, timeoutMs = 30000, everyMs = 10) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = fn();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(everyMs);
  }
}

// ---- figures

function quantile(sorted, q) {
  const at = (sorted.length - 1) * q;
  const lo = Math.floor(at);
  const hi = Math.ceil(at);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - lo);
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: quantile(sorted, 0.5), q1: quantile(sorted, 0.25), q3: quantile(sorted, 0.75), n: sorted.length };
}

// ---- processes

function records(file) {
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
}

function paintOf(file) {
  for (const r of records(file)) {
    if (r.kind !== "report") continue;
    const body = JSON.parse(r.body);
    if (typeof body.paint === "number") return body;
  }
  return null;
}

function tokenAt(file) {
  const r = records(file).find((e) => e.kind === "token");
  return r ? r.at : null;
}

function procStatus(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/status`, "utf8");
  } catch {
    return null;
  }
}

function rssKib(pid) {
  const s = procStatus(pid);
  const m = s && s.match(/^VmRSS:\s+(\d+) kB/m);
  return m ? Number(m[1]) : 0;
}

// The web engine's helper processes of `pid` (web content and network), not the server.
function engineChildren(pid) {
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const s = procStatus(entry);
    if (!s) continue;
    const ppid = Number((s.match(/^PPid:\s+(\d+)/m) || [])[1]);
    const name = (s.match(/^Name:\s+(.*)$/m) || [])[1] || "";
    if (ppid === pid && name.startsWith("WebKit")) found.push(Number(entry));
  }
  return found;
}

// Pages of this process alone, not shared with any other (libraries count only where written to).
function privateKib(pid) {
  let text = "";
  try {
    text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  } catch {
    return 0;
  }
  const field = (name) => Number((text.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m")) || [])[1] || 0);
  return field("Private_Clean") + field("Private_Dirty");
}

function memory(pid) {
  const own = rssKib(pid);
  const total = own + engineChildren(pid).reduce((sum, child) => sum + rssKib(child), 0);
  return { own, total, private: privateKib(pid) };
}

function alive(pid) {
  const s = procStatus(pid);
  return s !== null && !/^State:\s+Z/m.test(s);
}

function start(program, args, env) {
  const child = spawn(program, args, { env, stdio: ["ignore", "ignore", "pipe"] });
  const run = { child, stderr: "" };
  child.stderr.on("data", (d) => (run.stderr += d));
  run.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return run;
}

async function stop(run, extraPids = []) {
  if (run.child.exitCode === null && run.child.signalCode === null) run.child.kill("SIGTERM");
  const ended = await Promise.race([run.exited.then(() => true), sleep(5000).then(() => false)]);
  if (!ended) {
    run.child.kill("SIGKILL");
    await run.exited;
  }
  for (const pid of extraPids) {
    if (!pid) continue;
    try {
      process.kill(pid, "SIGKILL");
    } catch {}
    await waitFor(`process ${pid} to end`, () => !alive(pid), 5000);
  }
  await waitFor("port 3080 to be free", () => !portTaken(), 10000, 20);
}

function portTaken() {
  // 0BF8 is 3080; state 0A is LISTEN.
  return fs.readFileSync("/proc/net/tcp", "utf8").split("\n").some((l) => / 0100007F:0BF8 .* 0A /.test(l));
}

// ---- the bundle and the homes

function prepare() {
  fs.rmSync(WORK, { recursive: true, force: true });
  fs.mkdirSync(WORK, { recursive: true });
  const bundle = path.join(WORK, "bundle");
  execFileSync(path.join(SOURCE, "demo", "make-bundle"), [path.join(BUILD, "shell", "kelvo-trellium"), bundle]);
  const home = (name) => {
    const dir = path.join(WORK, name);
    const env = {
      HOME: dir,
      XDG_DATA_HOME: path.join(dir, "data"),
      XDG_STATE_HOME: path.join(dir, "state"),
      XDG_CONFIG_HOME: path.join(dir, "config"),
      XDG_CACHE_HOME: path.join(dir, "cache"),
      XDG_RUNTIME_DIR: path.join(dir, "runtime"),
    };
    for (const d of Object.values(env)) fs.mkdirSync(d, { recursive: true, mode: 0o700 });
    return env;
  };
  return { bundle, resources: path.join(bundle, "resources"), shellHome: home("home-shell"), surfHome: home("home-surf"),
    noDisplayHome: home("home-no-display") };
}

function baseEnv(home, record) {
  return { ...process.env, ...home, NO_AT_BRIDGE: "1", STANDIN_REPORT_PAINT: "1", STANDIN_RECORD: record };
}

let runNumber = 0;
const recordFile = () => path.join(WORK, `record-${++runNumber}.jsonl`);

// The shell with the stand-in as its child: exec to first paint, token to first paint, memory.
async function runShell(setup) {
  const record = recordFile();
  const t0 = nowMs();
  const run = start(path.join(setup.bundle, "kelvo-trellium"), [], baseEnv(setup.shellHome, record));
  try {
    const paint = await waitFor("the shell's first paint", () => paintOf(record));
    const token = tokenAt(record);
    await sleep(SETTLE_MS);
    const mem = memory(run.child.pid);
    return { whole: paint.paint - t0, window: paint.paint - token, via: paint.via, ...mem };
  } finally {
    const server = (records(record).find((r) => r.kind === "start") || {}).pid;
    await stop(run, [server]);
    if (run.stderr.split("\n").some((l) => l && !l.startsWith("update check failed: "))) log(`shell said: ${run.stderr.trim()}`);
  }
}

// The same start by hand: the launcher script, from its start to the first paint in surf.
async function runScript(setup) {
  const record = recordFile();
  const serverPidFile = path.join(WORK, "by-hand-server.pid");
  fs.rmSync(serverPidFile, { force: true });
  const t0 = nowMs();
  const run = start(path.join(SOURCE, "bench", "launch-by-hand"),
    [setup.resources, path.join(WORK, "by-hand.log"), serverPidFile], baseEnv(setup.surfHome, record));
  try {
    const paint = await waitFor("the script's first paint", () => paintOf(record));
    return { whole: paint.paint - t0 };
  } finally {
    const server = fs.existsSync(serverPidFile) ? Number(fs.readFileSync(serverPidFile, "utf8")) : 0;
    await stop(run, [server]);
  }
}

// surf alone on the page of a server that already runs: launch to first paint, memory.
async function runSurf(setup) {
  const record = recordFile();
  const env = baseEnv(setup.surfHome, record);
  const serverLog = path.join(WORK, "surf-server.log");
  const out = fs.openSync(serverLog, "w");
  const server = spawn(path.join(setup.resources, "bin", "node"),
    [path.join(setup.resources, SERVER_SCRIPT), "web", "--patch", path.join(setup.resources, PATCH_FILE), "--no-open"],
    { env, stdio: ["ignore", out, out] });
  fs.closeSync(out);
  const serverExited = new Promise((resolve) => server.on("exit", resolve));
  let surf = null;
  try {
    const url = await waitFor("the server's token", () => {
      const m = fs.readFileSync(serverLog, "utf8").match(/(http:\/\/127\.0\.0\.1:3080\/\?token=\S+)/);
      return m && m[1];
    });
    const t0 = nowMs();
    surf = start("surf", [url], env);
    const paint = await waitFor("surf's first paint", () => paintOf(record));
    await sleep(SETTLE_MS);
    const mem = memory(surf.child.pid);
    return { window: paint.paint - t0, via: paint.via, ...mem };
  } finally {
    if (surf) await stop(surf);
    server.kill("SIGKILL");
    await serverExited;
    await waitFor("port 3080 to be free", () => !portTaken(), 10000, 20);
  }
}

// ---- without a display

// One program from exec to its exit once GTK has found no display, with its peak resident size.
function runToNoDisplay(setup, program) {
  const env = { ...process.env, ...setup.noDisplayHome, NO_AT_BRIDGE: "1" };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const r = spawnSync(path.join(BUILD, "bench", "bench_exec_to_exit"), [program], { env, stdio: ["ignore", "pipe", "pipe"] });
  if (r.status !== 0) throw new Error(`bench_exec_to_exit ${program} failed: ${r.stderr}`);
  return { ...JSON.parse(r.stdout.toString()), stderr: r.stderr.toString() };
}

// The shell ends with its error line and 101 when GTK opens no display; its peer only with 1.
function runShellToNoDisplay(setup) {
  const run = runToNoDisplay(setup, path.join(setup.bundle, "kelvo-trellium"));
  if (run.status !== 101 || !run.stderr.includes(": cannot open display: ")) {
    throw new Error(`the shell without a display ended with ${run.status}: ${run.stderr.trim()}`);
  }
  return run;
}

function runPeerToNoDisplay(setup) {
  const run = runToNoDisplay(setup, path.join(BUILD, "bench", "bench_gtk_init_peer"));
  if (run.status !== 1) throw new Error(`bench_gtk_init_peer without a display ended with ${run.status}: ${run.stderr.trim()}`);
  return run;
}

// ---- the update path

function runUpdateProduct(pkg) {
  const dest = path.join(WORK, "unpacked-product");
  fs.rmSync(dest, { recursive: true, force: true });
  fs.mkdirSync(dest);
  const out = execFileSync(path.join(BUILD, "bench", "bench_update_path"),
    [pkg.file, pkg.pub, pkg.sig, "0.2.0", dest]).toString();
  fs.rmSync(dest, { recursive: true, force: true });
  return JSON.parse(out);
}

function timed(program, args) {
  const t0 = nowMs();
  const r = spawnSync(program, args, { stdio: ["ignore", "ignore", "pipe"] });
  if (r.status !== 0) throw new Error(`${program} failed: ${r.stderr}`);
  return nowMs() - t0;
}

function runUpdatePeers(pkg) {
  const dest = path.join(WORK, "unpacked-tar");
  fs.rmSync(dest, { recursive: true, force: true });
  fs.mkdirSync(dest);
  const verify = timed("minisign", ["-V", "-q", "-p", pkg.pub, "-m", pkg.file, "-x", pkg.sig]);
  const unpack = timed("tar", ["-xzf", pkg.file, "-C", dest]);
  fs.rmSync(dest, { recursive: true, force: true });
  return { verify, unpack, total: verify + unpack };
}

// ---- programs of their own

function googleBenchmark(program, filter) {
  const out = execFileSync(path.join(BUILD, "bench", program),
    ["--benchmark_format=json", `--benchmark_filter=${filter}`, "--benchmark_repetitions=5",
      "--benchmark_report_aggregates_only=true"], { stdio: ["ignore", "pipe", "ignore"] }).toString();
  const results = JSON.parse(out).benchmarks;
  const pick = (name, aggregate) => results.find((b) => b.run_name === name && b.aggregate_name === aggregate);
  return { pick };
}

// ---- the table

const fmt = (v, digits = 0) => (Math.abs(v) >= 100 || digits === 0 ? v.toFixed(digits === 0 ? 0 : 1) : v.toFixed(digits));
const spread = (s, digits = 0, unit = "") => `${fmt(s.median, digits)}${unit} (${fmt(s.q1, digits)}–${fmt(s.q3, digits)})`;

function printTable(rows) {
  const header = ["measure", "shell", "peer", "ratio", "goal", "met"];
  const cells = rows.map((r) => [r.measure, r.shell, r.peer, r.ratio, r.goal, r.met === null ? "" : r.met ? "yes" : "NO"]);
  const widths = header.map((h, i) => Math.max(h.length, ...cells.map((c) => [...c[i]].length)));
  const line = (c) => `| ${c.map((x, i) => x + " ".repeat(widths[i] - [...x].length)).join(" | ")} |`;
  console.log(line(header));
  console.log(`|${widths.map((w) => "-".repeat(w + 2)).join("|")}|`);
  for (const c of cells) console.log(line(c));
}

async function main() {
  const setup = prepare();
  const runs = { shell: [], script: [], surf: [] };
  // A first round that is not counted: it fills the caches for all three.
  log("warm-up round");
  await runShell(setup);
  await runScript(setup);
  await runSurf(setup);
  const order = [["shell", runShell], ["script", runScript], ["surf", runSurf]];
  for (let round = 0; round < ROUNDS; round++) {
    log(`launch round ${round + 1} of ${ROUNDS}`);
    // The order turns each round, so that no peer always follows the same one.
    for (let k = 0; k < order.length; k++) {
      const [name, fn] = order[(round + k) % order.length];
      runs[name].push(await fn(setup));
    }
  }

  log("exec to setup hook");
  const startup = JSON.parse(execFileSync(path.join(BUILD, "bench", "bench_setup_hook"), [String(ROUNDS * 2)],
    { env: { ...process.env, ...setup.shellHome, NO_AT_BRIDGE: "1" }, stdio: ["ignore", "pipe", "inherit"] }).toString());

  // Cheap and short, so with many pairs to steady the ratio; the first pair fills the caches.
  const noDisplayPairs = ROUNDS * 4;
  log(`exec until GTK finds no display: ${noDisplayPairs} pairs`);
  const noDisplay = { shell: [], peer: [] };
  runShellToNoDisplay(setup);
  runPeerToNoDisplay(setup);
  for (let round = 0; round < noDisplayPairs; round++) {
    if (round % 2 === 0) {
      noDisplay.shell.push(runShellToNoDisplay(setup));
      noDisplay.peer.push(runPeerToNoDisplay(setup));
    } else {
      noDisplay.peer.push(runPeerToNoDisplay(setup));
      noDisplay.shell.push(runShellToNoDisplay(setup));
    }
  }

  log("AppContext construction and token scan (Google Benchmark)");
  const context = googleBenchmark("bench_app_context", "BM_make_app_context");
  const scan = googleBenchmark("bench_token_scan", "BM_scan_token_first|BM_read_launch_token");

  log(`update path on a ${PACKAGE_MB} MB package`);
  execFileSync(path.join(SOURCE, "bench", "make-package"),
    [path.join(BUILD, "shell", "kelvo-trellium"), path.join(BUILD, "bench-data"), String(PACKAGE_MB)], { stdio: "inherit" });
  const data = path.join(BUILD, "bench-data");
  const pkg = { file: path.join(data, "package.tar.gz"), pub: path.join(data, "key.pub"), sig: path.join(data, "package.tar.gz.minisig") };
  const packageBytes = fs.statSync(pkg.file).size;
  const product = [];
  const peers = [];
  runUpdateProduct(pkg);
  runUpdatePeers(pkg);
  for (let round = 0; round < UPDATE_ROUNDS; round++) {
    log(`update round ${round + 1} of ${UPDATE_ROUNDS}`);
    if (round % 2 === 0) {
      product.push(runUpdateProduct(pkg));
      peers.push(runUpdatePeers(pkg));
    } else {
      peers.push(runUpdatePeers(pkg));
      product.push(runUpdateProduct(pkg));
    }
  }

  // ---- rows
  const rows = [];
  const goalText = (ratio) => (Math.round(ratio * 10) === ratio * 10 ? ratio.toFixed(1) : ratio.toFixed(2));
  const pair = (measure, a, b, unit, goalRatio, digits = 0) => {
    const ratios = a.map((v, i) => v / b[i]);
    const r = summary(ratios);
    rows.push({ measure, shell: spread(summary(a), digits, unit), peer: spread(summary(b), digits, unit),
      ratio: `${r.median.toFixed(3)}x (${r.q1.toFixed(3)}–${r.q3.toFixed(3)})`, goal: `<= ${goalText(goalRatio)}x`,
      met: r.median <= goalRatio });
  };
  pair("launch to first paint (peer: script + surf)", runs.shell.map((r) => r.whole), runs.script.map((r) => r.whole), " ms", 1.0);
  pair("token in log to first paint (peer: surf's launch)", runs.shell.map((r) => r.window), runs.surf.map((r) => r.window), " ms", 1.0);
  const mib = (kib) => kib / 1024;
  pair("resident memory, own process (peer: surf)", runs.shell.map((r) => mib(r.own)), runs.surf.map((r) => mib(r.own)), " MiB", 1.0);
  pair("  private part of it (not in the goal)", runs.shell.map((r) => mib(r.private)), runs.surf.map((r) => mib(r.private)), " MiB", 1.0);
  rows[rows.length - 1].goal = "";
  rows[rows.length - 1].met = null;
  pair("resident memory with web processes (peer: surf)", runs.shell.map((r) => mib(r.total)), runs.surf.map((r) => mib(r.total)), " MiB", 1.0);
  const hs = summary(startup.hook);
  rows.push({ measure: "exec to setup hook", shell: spread(hs, 1, " ms"), peer: "", ratio: "", goal: "< 30 ms", met: hs.median < 30 });
  rows.push({ measure: "  of which exec to main (loading the libraries)", shell: spread(summary(startup.main), 1, " ms"), peer: "",
    ratio: "", goal: "", met: null });
  pair("exec until GTK finds no display (peer: bench_gtk_init_peer)", noDisplay.shell.map((r) => r.ms),
    noDisplay.peer.map((r) => r.ms), " ms", 1.08, 1);
  pair("  peak resident by then (peer: the same)", noDisplay.shell.map((r) => mib(r.peak_kib)),
    noDisplay.peer.map((r) => mib(r.peak_kib)), " MiB", 1.03, 1);
  const cm = context.pick("BM_make_app_context", "median");
  const cq = context.pick("BM_make_app_context", "stddev");
  rows.push({ measure: "AppContext construction", shell: `${(cm.real_time).toFixed(1)} us (sd ${cq.real_time.toFixed(1)})`, peer: "",
    ratio: "", goal: "< 1 ms", met: cm.real_time < 1000 });
  pair("update: verify + unpack (peer: minisign -V + tar -xzf)", product.map((r) => r.total_ms), peers.map((r) => r.total), " ms", 1.0);
  pair("  verification alone (peer: minisign -V)", product.map((r) => r.verify_ms), peers.map((r) => r.verify), " ms", 1.0);
  pair("  read + unpacking (peer: tar -xzf)", product.map((r) => r.read_ms + r.unpack_ms), peers.map((r) => r.unpack), " ms", 1.0);
  rows[rows.length - 2].goal = rows[rows.length - 1].goal = "";
  rows[rows.length - 2].met = rows[rows.length - 1].met = null;
  const peak = summary(product.map((r) => r.peak_rss_kib / 1024));
  const limit = packageBytes / 1048576 + 64;
  rows.push({ measure: `update: peak resident (package ${(packageBytes / 1048576).toFixed(0)} MiB)`, shell: spread(peak, 0, " MiB"),
    peer: "", ratio: "", goal: `<= ${limit.toFixed(0)} MiB`, met: peak.median <= limit });
  const sm = scan.pick("BM_scan_token_first", "median");
  const sd = scan.pick("BM_scan_token_first", "stddev");
  rows.push({ measure: "token scan, 100 MB log", shell: `${(sm.bytes_per_second / 1e9).toFixed(2)} GB/s (sd ${(sd.bytes_per_second / 1e9).toFixed(2)})`,
    peer: "", ratio: "", goal: ">= 1 GB/s", met: sm.bytes_per_second >= 1e9 });
  const rm = scan.pick("BM_read_launch_token", "median");
  const rd = scan.pick("BM_read_launch_token", "stddev");
  rows.push({ measure: "  with the read of the log file", shell: `${(rm.bytes_per_second / 1e9).toFixed(2)} GB/s (sd ${(rd.bytes_per_second / 1e9).toFixed(2)})`,
    peer: "", ratio: "", goal: "", met: null });

  console.log(`${ROUNDS} launch rounds, ${UPDATE_ROUNDS} update rounds, ${startup.hook.length} start-ups to the setup hook, ` +
    `${noDisplayPairs} pairs without a display; ` +
    "median (first–third quartile); ratios are medians of the ratios of each round");
  printTable(rows);
  const via = new Set([...runs.shell, ...runs.surf].map((r) => r.via));
  console.log(`first paint as timed by the page: ${[...via].join(", ")}`);
}

main().catch((e) => {
  console.error(`bench: ${e.stack || e}`);
  process.exit(1);
});
