// Reads the addresses of a table of cases (a JSON object of named lists) with Node's URL, the
// URL Standard's reader that browsers share, and prints for each, in order, its parts or null
// when it does not parse.
"use strict";
const fs = require("node:fs");

const defaultPorts = { "http:": "80", "https:": "443", "ws:": "80", "wss:": "443", "ftp:": "21" };

function read(text) {
  let url;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  return {
    href: url.href,
    scheme: url.protocol.slice(0, -1),
    username: url.username,
    password: url.password,
    host: url.hostname,
    port: url.port || defaultPorts[url.protocol] || "",
    path: url.pathname,
    query: url.search.slice(1),
    fragment: url.hash.slice(1),
  };
}

const table = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
process.stdout.write(JSON.stringify(Object.values(table).flat().map(read)));
