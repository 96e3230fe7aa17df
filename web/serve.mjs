// Serves the browser build, compressed as a phone would download it.
//   node web/serve.mjs DIR [PORT [HOST]]   (default 8080 on 127.0.0.1)
import {createServer} from 'node:http';
import {readdirSync, readFileSync, statSync} from 'node:fs';
import {extname, join, normalize, sep} from 'node:path';
import {gzipSync} from 'node:zlib';
import {fileURLToPath} from 'node:url';

const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream', '.txt': 'text/plain; charset=utf-8', '.png': 'image/png'};

// Starts serving DIR; `extra` maps further paths to file contents (a test's script).
export function serve(dir, port, host = '127.0.0.1', extra = {}) {
  const cache = new Map();  // path -> {body, gz, mtime}
  // Compressed before the first request, as a static host serves them: a
  // player's first load waits for the network, not for gzip.
  for (const name of readdirSync(dir)) {
    const file = normalize(join(dir, name));
    const st = statSync(file);
    if (st.isFile()) cache.set(file, {body: readFileSync(file), gz: null, mtime: st.mtimeMs});
  }
  for (const entry of cache.values()) entry.gz = gzipSync(entry.body, {level: 9});
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let body = extra[path], file = null;
    if (body === undefined) {
      file = normalize(join(dir, path === '/' ? 'index.html' : path));
      if (!file.startsWith(normalize(dir) + sep)) return void res.writeHead(403).end();
      let st;
      try { st = statSync(file); } catch { return void res.writeHead(404).end('not found'); }
      const hit = cache.get(file);
      if (!hit || hit.mtime !== st.mtimeMs) cache.set(file, {body: readFileSync(file), mtime: st.mtimeMs});
      body = cache.get(file).body;
    }
    const entry = file ? cache.get(file) : {body: Buffer.from(body)};
    const headers = {'Content-Type': types[extname(file || path)] || 'application/octet-stream',
                     'Cache-Control': 'no-cache', 'Vary': 'Accept-Encoding'};
    if (/\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
      entry.gz ??= gzipSync(entry.body, {level: 9});
      headers['Content-Encoding'] = 'gzip';
      res.writeHead(200, headers).end(entry.gz);
    } else {
      res.writeHead(200, headers).end(entry.body);
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [dir, port = '8080', host = '127.0.0.1'] = process.argv.slice(2);
  const server = await serve(dir, Number(port), host);
  const {port: p} = server.address();
  console.log(`busway: serving ${dir} on http://${host}:${p}/ (Ctrl-C stops)`);
}
