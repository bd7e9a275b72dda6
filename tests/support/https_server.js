#!/usr/bin/env node
// A small HTTPS server for the update tests.
//
//   node https_server.js [--cert FILE --key FILE] [--port N] [--root DIR] [--routes FILE] [--log FILE]
//
// Without a certificate and key it serves plain HTTP.
// It prints "listening PORT" on standard output once it accepts connections (port 0, the default,
// picks a free one) and ends when its standard input closes, so it never outlives its test.
//
// Each request is answered from the route table, read anew for every request so that a test can
// change it between requests: a JSON object mapping a path (with its query, or without) to
//   { "status": 200, "headers": {...}, "body": "text" | "bodyBase64": "..." | "json": value |
//     "file": "name under --root", "truncate": true, "chunked": true }
// "truncate" announces the whole length, sends half of the body and cuts the connection.
// "chunked" announces no length and sends the body in two chunks.
// A path with no route is served from --root when such a file exists, else answered 404.
// Every request is appended to the log as one JSON line: {"method", "url", "headers"}.
'use strict';

const fs = require('fs');
const http = require('http');
const https = require('https');
const path = require('path');

function parseArgs(argv) {
  const options = { port: 0 };
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    const value = argv[i + 1];
    if (value === undefined) throw new Error(`missing value for ${argv[i]}`);
    options[name] = name === 'port' ? Number(value) : value;
  }
  if (!options.cert !== !options.key) throw new Error('--cert and --key go together');
  return options;
}

const options = parseArgs(process.argv.slice(2));

function readRoutes() {
  if (!options.routes || !fs.existsSync(options.routes)) return {};
  return JSON.parse(fs.readFileSync(options.routes, 'utf8'));
}

function fileUnderRoot(name) {
  if (!options.root) return null;
  const root = path.resolve(options.root);
  const file = path.resolve(root, '.' + path.sep + name);
  if (file !== root && !file.startsWith(root + path.sep)) return null;
  return fs.existsSync(file) && fs.statSync(file).isFile() ? file : null;
}

function routeBody(route) {
  if (route.bodyBase64 !== undefined) return Buffer.from(route.bodyBase64, 'base64');
  if (route.json !== undefined) return Buffer.from(JSON.stringify(route.json));
  if (route.file !== undefined) {
    const file = fileUnderRoot(route.file);
    if (!file) throw new Error(`no file ${route.file} under the root`);
    return fs.readFileSync(file);
  }
  return Buffer.from(route.body ?? '');
}

function answer(request, response) {
  if (options.log) {
    const line = JSON.stringify({ method: request.method, url: request.url, headers: request.headers });
    fs.appendFileSync(options.log, line + '\n');
  }
  const routes = readRoutes();
  const pathname = request.url.split('?')[0];
  const route = routes[request.url] ?? routes[pathname];
  if (!route) {
    const file = fileUnderRoot(decodeURIComponent(pathname));
    if (file) {
      const body = fs.readFileSync(file);
      response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
      response.end(body);
    } else {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('Not Found');
    }
    return;
  }
  const body = routeBody(route);
  const status = route.status ?? 200;
  const headers = Object.assign({}, route.headers ?? {});
  if (status !== 204 && status !== 304 && headers['Content-Length'] === undefined && !route.chunked) {
    headers['Content-Length'] = body.length;
  }
  response.writeHead(status, headers);
  if (route.truncate) {
    response.write(body.subarray(0, Math.floor(body.length / 2)), () => request.socket.destroy());
    return;
  }
  if (route.chunked) {
    const half = Math.floor(body.length / 2);
    response.write(body.subarray(0, half));
    response.end(body.subarray(half));
    return;
  }
  response.end(status === 204 || status === 304 ? undefined : body);
}

function handle(request, response) {
  try {
    answer(request, response);
  } catch (error) {
    response.writeHead(500, { 'Content-Type': 'text/plain' });
    response.end(String(error));
  }
}

const server = options.cert
  ? https.createServer({ cert: fs.readFileSync(options.cert), key: fs.readFileSync(options.key) }, handle)
  : http.createServer(handle);

server.listen(options.port, '127.0.0.1', () => {
  process.stdout.write(`listening ${server.address().port}\n`);
});

process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();
