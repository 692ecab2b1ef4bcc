// Serves a folder (the browser build's site) on 127.0.0.1, for playing and testing locally.
// Usage: node scripts/web-serve.mjs FOLDER [PORT]   (PORT 0 takes any free port; default 8080)
// Prints one line, "Serving FOLDER at http://127.0.0.1:PORT/", once it listens.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { pipeline } from 'node:stream';

const [folder, portText = '8080'] = process.argv.slice(2);
const port = Number(portText);
if (!folder || !Number.isInteger(port) || port < 0 || port > 65535) {
  console.error('usage: node scripts/web-serve.mjs FOLDER [PORT]');
  process.exit(2);
}
let root;
try {
  root = fs.realpathSync(folder);
  if (!fs.statSync(root).isDirectory()) throw new Error('not a folder');
} catch (e) {
  console.error(`web-serve: ${folder}: ${e.message}`);
  process.exit(2);
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.replay': 'application/octet-stream',
  '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
};
// The big ones, compressed on the fly (the build's size goal counts compressed bytes).
const COMPRESSED = new Set(['.html', '.js', '.mjs', '.css', '.wasm', '.data']);

const inside = (p) => p === root || p.startsWith(root + path.sep);

function fail(res, status, words, extra = {}) {
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-cache', ...extra });
  res.end(words + '\n');
}

function acceptsGzip(header) {
  // "gzip" listed, and not with q=0.
  return String(header || '').split(',').some((part) => {
    const [name, ...params] = part.trim().toLowerCase().split(';').map((s) => s.trim());
    if (name !== 'gzip' && name !== '*') return false;
    const q = params.find((p) => p.startsWith('q='));
    return !q || Number(q.slice(2)) > 0;
  });
}

async function serve(req, res) {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    fail(res, 405, 'Only GET and HEAD', { Allow: 'GET, HEAD' });
    return;
  }
  // The path alone, taken apart by hand: new URL() would read "//x" as a host.
  const rawPath = req.url.split(/[?#]/, 1)[0];
  let name;
  try {
    name = decodeURIComponent(rawPath);
  } catch {
    fail(res, 400, 'Bad address');
    return;
  }
  if (!name.startsWith('/') || name.includes('\0')) {
    fail(res, 400, 'Bad address');
    return;
  }
  let file = path.resolve(root, '.' + path.posix.normalize(name));
  if (!inside(file)) {
    fail(res, 403, 'Outside the served folder');
    return;
  }
  let real, st;
  try {
    real = await fs.promises.realpath(file);
    if (!inside(real)) {
      fail(res, 403, 'Outside the served folder');
      return;
    }
    st = await fs.promises.stat(real);
    if (st.isDirectory()) {
      // No listings: a folder is its index.html.
      file = path.join(real, 'index.html');
      real = await fs.promises.realpath(file);
      if (!inside(real)) {
        fail(res, 403, 'Outside the served folder');
        return;
      }
      st = await fs.promises.stat(real);
    }
  } catch {
    fail(res, 404, 'Not found');
    return;
  }
  if (!st.isFile()) {
    fail(res, 404, 'Not found');
    return;
  }
  const ext = path.extname(file).toLowerCase();
  const headers = {
    'Content-Type': TYPES[ext] || 'application/octet-stream',
    'Cache-Control': 'no-cache',
    'X-Content-Type-Options': 'nosniff',
    'Last-Modified': st.mtime.toUTCString(),
  };
  const gzip = COMPRESSED.has(ext) && acceptsGzip(req.headers['accept-encoding']);
  if (COMPRESSED.has(ext)) headers.Vary = 'Accept-Encoding';
  if (gzip) headers['Content-Encoding'] = 'gzip';
  else headers['Content-Length'] = st.size;
  res.writeHead(200, headers);
  if (req.method === 'HEAD') {
    res.end();
    return;
  }
  const streams = [fs.createReadStream(real)];
  if (gzip) streams.push(zlib.createGzip());
  pipeline(...streams, res, () => {});  // an error mid-way (a closed tab) just ends the answer
}

const server = http.createServer((req, res) => {
  serve(req, res).catch((e) => {
    if (!res.headersSent) fail(res, 500, 'Server error');
    else res.destroy();
    console.error('web-serve:', e);
  });
});
server.on('error', (e) => {
  console.error(`web-serve: cannot listen on 127.0.0.1:${port}: ${e.message}`);
  process.exit(1);
});
server.listen(port, '127.0.0.1', () => {
  console.log(`Serving ${folder} at http://127.0.0.1:${server.address().port}/`);
});

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    server.close(() => process.exit(0));
    server.closeAllConnections();
  });
}
