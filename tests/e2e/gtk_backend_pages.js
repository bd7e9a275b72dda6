// The pages of the GTK backend test, on a free loopback port. Prints the port, then one JSON line
// for each report a page sends: which frame it is and what the backend's init scripts left in it.
// Ends when its standard input closes, so it never outlives the test.
'use strict';
const http = require('node:http');

const report = `fetch('/report?frame=' + FRAME + '&seen=' + encodeURIComponent(JSON.stringify(
  window.kelvoSeen === undefined ? 'nothing' : window.kelvoSeen)));`;
const page = (frame, body) =>
  `<!doctype html><meta charset="utf-8"><script>const FRAME = '${frame}'; ${report}</script>${body}`;
const pages = {
  '/': page('top', '<iframe src="/frame"></iframe>'),
  '/frame': page('frame', ''),
};

const server = http.createServer((request, response) => {
  const url = new URL(request.url, 'http://127.0.0.1');
  if (url.pathname === '/report') {
    const seen = JSON.parse(url.searchParams.get('seen'));
    console.log(JSON.stringify({ frame: url.searchParams.get('frame'), seen }));
    response.writeHead(204).end();
  } else if (url.pathname in pages) {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(pages[url.pathname]);
  } else {
    response.writeHead(404).end();
  }
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
