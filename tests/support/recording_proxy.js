#!/usr/bin/env node
// A forward HTTP proxy for the proxy tests that notes what it is asked to carry.
//
//   node recording_proxy.js --log FILE [--credentials USER:PASSWORD]
//
// It prints "listening PORT" on standard output once it accepts connections on a free loopback
// port, and ends when its standard input closes, so it never outlives its test. A plain request
// (absolute URL) is passed on to its server; a CONNECT request opens a tunnel (how https goes
// through a proxy), or is answered 502 when its server does not take the connection. With
// --credentials, a request without them (Basic) is answered 407 and the connection closed. Each
// request carried is appended to the log before it is carried, as one JSON line:
// {"method", "url"}, the url being the absolute URL or, for CONNECT, "host:port".
'use strict';

const fs = require('fs');
const http = require('http');
const net = require('net');

const options = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
if (!options.log) throw new Error('usage: recording_proxy.js --log FILE [--credentials USER:PASSWORD]');
const expected = options.credentials && 'Basic ' + Buffer.from(options.credentials).toString('base64');
const challenge = { 'Proxy-Authenticate': 'Basic realm="kelvo test proxy"', 'Content-Length': 0, Connection: 'close' };

// Whether the request may pass; it is recorded when it does.
function admit(request) {
  if (expected && request.headers['proxy-authorization'] !== expected) return false;
  fs.appendFileSync(options.log, JSON.stringify({ method: request.method, url: request.url }) + '\n');
  return true;
}

const proxy = http.createServer((request, response) => {
  if (!admit(request)) {
    response.writeHead(407, challenge);
    response.end();
    return;
  }
  let target;
  try {
    target = new URL(request.url);
  } catch {
    response.writeHead(400);
    response.end();
    return;
  }
  const upstream = http.request(
    { host: target.hostname, port: target.port || 80, method: request.method,
      path: target.pathname + target.search, headers: request.headers },
    (answer) => {
      response.writeHead(answer.statusCode, answer.headers);
      answer.pipe(response);
    });
  upstream.on('error', () => {
    response.writeHead(502);
    response.end();
  });
  request.pipe(upstream);
});

proxy.on('connect', (request, client, head) => {
  if (!admit(request)) {
    const headers = Object.entries(challenge).map(([name, value]) => `${name}: ${value}\r\n`).join('');
    client.end(`HTTP/1.1 407 Proxy Authentication Required\r\n${headers}\r\n`);
    return;
  }
  const colon = request.url.lastIndexOf(':');
  let established = false;
  const upstream = net.connect(Number(request.url.slice(colon + 1)), request.url.slice(0, colon), () => {
    established = true;
    client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    if (head.length) upstream.write(head);
    upstream.pipe(client);
    client.pipe(upstream);
  });
  upstream.on('error', () => {
    if (established) client.destroy();
    else client.end('HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
  });
  client.on('error', () => upstream.destroy());
});

proxy.listen(0, '127.0.0.1', () => {
  process.stdout.write(`listening ${proxy.address().port}\n`);
});

process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();
