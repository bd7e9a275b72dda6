#!/usr/bin/env node
// A forward HTTP proxy for the proxy tests that notes what it is asked to carry.
//
//   node recording_proxy.js --log FILE
//
// It prints "listening PORT" on standard output once it accepts connections on a free loopback
// port, and ends when its standard input closes, so it never outlives its test. A plain request
// (absolute URL) is passed on to its server; a CONNECT request opens a tunnel (how https goes
// through a proxy). Each is appended to the log before it is carried, as one JSON line:
// {"method", "url"}, the url being the absolute URL or, for CONNECT, "host:port".
'use strict';

const fs = require('fs');
const http = require('http');
const net = require('net');

const args = process.argv.slice(2);
if (args[0] !== '--log' || !args[1]) throw new Error('usage: recording_proxy.js --log FILE');
const log = args[1];

function record(request) {
  fs.appendFileSync(log, JSON.stringify({ method: request.method, url: request.url }) + '\n');
}

const proxy = http.createServer((request, response) => {
  record(request);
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
  record(request);
  const colon = request.url.lastIndexOf(':');
  const upstream = net.connect(Number(request.url.slice(colon + 1)), request.url.slice(0, colon), () => {
    client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    if (head.length) upstream.write(head);
    upstream.pipe(client);
    client.pipe(upstream);
  });
  upstream.on('error', () => client.destroy());
  client.on('error', () => upstream.destroy());
});

proxy.listen(0, '127.0.0.1', () => {
  process.stdout.write(`listening ${proxy.address().port}\n`);
});

process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();
