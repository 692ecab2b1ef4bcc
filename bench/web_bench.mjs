// The browser build's figures, beside the Linux build's on the same machine: what a player
// downloads (each file as it is and gzip-compressed), the time from navigation to the game's
// first picture from a loopback server, and the pace and work of the game's frames in headless
// Chromium against the Linux game's (KESTRA_FRAME_TIMES). A measuring script, not a test.
//
//   node bench/web_bench.mjs [--site build-web/site] [--native build/bin/kestra] [--runs 5]
//
// Needs tests/browser's node_modules (npm ci there), Chromium, and for the native half a
// display (DISPLAY, e.g. under xvfb-run).
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir, loadavg } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const top = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(join(top, 'tests/browser/package.json'));
const { chromium } = require('playwright-core');

const option = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const site = resolve(option('site', join(top, 'build-web/site')));
const native = resolve(option('native', join(top, 'build/bin/kestra')));
const runs = Number(option('runs', 5));
// Frames 100 to 700: after the start's first frames, before anything the game ends with.
const measured = [100, 700];

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))];
};
const ms = (v) => (v === undefined ? '-' : v.toFixed(2));

function sizes() {
  const rows = [];
  for (const name of readdirSync(site).sort()) {
    const bytes = readFileSync(join(site, name));
    rows.push({ name, raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length });
  }
  return rows;
}

function serve() {
  return new Promise((done, fail) => {
    const server = spawn(process.execPath, [join(top, 'scripts/web-serve.mjs'), site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    server.stdout.on('data', (chunk) => {
      const m = /at (http:\/\/127\.0\.0\.1:\d+\/)/.exec(chunk.toString());
      if (m) done({ server, address: m[1] });
    });
    server.on('exit', (code) => fail(new Error(`the server ended (${code})`)));
  });
}

function chromiumPath() {
  if (process.env.KESTRA_CHROMIUM) return process.env.KESTRA_CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

async function browserRun(browser, address, frames) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  const page = await context.newPage();
  await page.goto(`${address}index.html#play`);
  await page.waitForFunction(() => window.kestraState && window.kestraState.firstPictureMs > 0, null, { timeout: 60000 });
  const first = await page.evaluate(() => window.kestraState.firstPictureMs);
  let pace;
  if (frames) {
    // The game stands still unless its canvas has the focus, as a window in front would.
    await page.click('#canvas');
    await page.waitForFunction((n) => window.kestraState.frames.length >= n, frames, { timeout: 120000 });
    pace = await page.evaluate(() => window.kestraState.frames);
  }
  await context.close();
  return { first, pace };
}

function nativeRun(seconds) {
  const home = mkdtempSync(join(tmpdir(), 'kestra-bench-'));
  const times = join(home, 'times.txt');
  try {
    execFileSync('timeout', [String(seconds), native], {
      cwd: join(top, 'assets'),
      env: { ...process.env, HOME: home, XDG_STATE_HOME: '', XDG_CACHE_HOME: '', KESTRA_FRAME_TIMES: times, KESTRA_WINDOWED: '1', SDL_AUDIODRIVER: 'dummy' },
      stdio: 'ignore',
    });
  } catch {
    // timeout ends it: its frames are in the file, a line each.
  }
  const lines = readFileSync(times, 'utf8').trim().split('\n');
  rmSync(home, { recursive: true, force: true });
  return lines.map((l) => {
    const [at, workMs] = l.split(' ').map(Number);
    return { at, workMs };
  });
}

function paceOf(frames) {
  const part = frames.slice(measured[0], measured[1]);
  const intervals = part.slice(1).map((f, i) => f.at - part[i].at);
  const work = part.map((f) => f.workMs);
  return { frames: part.length, interval: [quantile(intervals, 0.5), quantile(intervals, 0.9)], work: [quantile(work, 0.5), quantile(work, 0.9)] };
}

const load = loadavg()[0].toFixed(2);
console.log(`Load ${load} on ${statSync(site).isDirectory() ? site : '?'}\n`);
const files = sizes();
console.log('file                      bytes      gzip -9');
for (const f of files) console.log(`${f.name.padEnd(24)} ${String(f.raw).padStart(9)} ${String(f.gzip).padStart(10)}`);
const total = files.reduce((a, f) => ({ raw: a.raw + f.raw, gzip: a.gzip + f.gzip }), { raw: 0, gzip: 0 });
console.log(`${'all'.padEnd(24)} ${String(total.raw).padStart(9)} ${String(total.gzip).padStart(10)}\n`);

const { server, address } = await serve();
const browser = await chromium.launch({
  executablePath: chromiumPath(),
  args: ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run'],
});
try {
  const firsts = [];
  let pace;
  for (let i = 0; i < runs; ++i) {
    const r = await browserRun(browser, address, i === 0 ? measured[1] + 1 : 0);
    firsts.push(r.first);
    if (r.pace) pace = paceOf(r.pace);
  }
  console.log(`navigation to the first picture (#play, ${runs} runs, the designed 1 s pause included): ` +
    `median ${ms(quantile(firsts, 0.5))} ms, slowest ${ms(Math.max(...firsts))} ms`);
  const here = paceOf(nativeRun(16));
  console.log(`\nframes ${measured[0]}-${measured[1]}         interval median / p90     work median / p90`);
  console.log(`browser (SwiftShader)     ${ms(pace.interval[0])} / ${ms(pace.interval[1])} ms          ${ms(pace.work[0])} / ${ms(pace.work[1])} ms`);
  console.log(`Linux (Mesa)              ${ms(here.interval[0])} / ${ms(here.interval[1])} ms          ${ms(here.work[0])} / ${ms(here.work[1])} ms`);
  console.log(`\nwork of a frame, browser / Linux: ${(pace.work[0] / here.work[0]).toFixed(2)}x (medians)`);
} finally {
  await browser.close();
  server.kill();
}
