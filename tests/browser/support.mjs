// What the browser tests share: per-run folders, the site's server, headless Chromium on
// SwiftShader, reading the page's canvas, the Linux build's programs, and pictures.
//
// Settings (the ctest registration in tests/CMakeLists.txt gives them):
//   KESTRA_WEB_SITE            the browser build's site folder (build-web/site)
//   KESTRA_SOURCE_DIR          the source tree (scripts/web-serve.mjs)
//   KESTRA_GAME, KESTRA_LAUNCHER, KESTRA_SCRIPTED_PLAYER, KESTRA_REFERENCE_PICTURES
//                              the Linux build's programs, run under the DISPLAY given
//   KESTRA_FIXTURES            tests/fixtures
//   KESTRA_ASSETS              the game's data folder (the scripted player's working folder)
//   KESTRA_CHROMIUM            the browser (default: chromium on the PATH)
//   KESTRA_BROWSER_KEEP        a folder where a failing test leaves its pictures (default: the
//                              test's HOME, which tests/own_home.sh empties at each start)
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch (e) {
  throw new Error(`playwright-core is not installed in ${here}: run "npm ci" there (scripts/test does) (${e.message})`);
}

// Timeouts: SwiftShader draws every frame on the CPU, and a machine busy with builds makes a
// start of the game take tens of seconds; the waits end as soon as the page shows what they
// wait for.
export const LOAD_MS = 180_000;
export const SHOW_MS = 120_000;

export function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`the setting ${name} is not set (the ctest registration gives it)`);
  return value;
}

// Runs job when the test ends, the jobs of a test in the reverse order of their asking (a
// browser on a folder is closed before the folder is removed); node:test's own after hooks run
// in the order they were added.
const endings = new WeakMap();
export function atEnd(t, job) {
  let jobs = endings.get(t);
  if (!jobs) {
    endings.set(t, jobs = []);
    t.after(async () => {
      let failure = null;
      while (jobs.length) {
        try {
          await jobs.pop()();
        } catch (e) {
          failure ??= e;
        }
      }
      if (failure) throw failure;
    });
  }
  jobs.push(job);
}

// A folder of this run, removed when the test ends.
export function tempFolder(t, name) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `kestra-browser-${name}-`));
  atEnd(t, () => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// Where a failing test leaves what it saw.
export function keepFolder() {
  const folder = process.env.KESTRA_BROWSER_KEEP || path.join(process.env.HOME || os.tmpdir(), 'browser-e2e');
  fs.mkdirSync(folder, { recursive: true });
  return folder;
}

// A copy of the site folder, for a test that adds files to it (replays to serve).
export function siteCopy(t, name) {
  const folder = path.join(tempFolder(t, name), 'site');
  fs.cpSync(setting('KESTRA_WEB_SITE'), folder, { recursive: true });
  return folder;
}

// A wave file of `size` bytes whose waves are two scouts each (they hover and never fire): a
// game in which the ship is never hit. The file's last token (the line breaks that fill it up)
// is never read as a wave's (assets/waves.md).
export function harmlessWaves(size) {
  let text = '';
  for (let wave = 1100; wave <= 60900; wave += 100) text += `${wave} 1 1 \n`;
  if (text.length > size) throw new Error(`no room for the waves in ${size} bytes`);
  return Buffer.from(text + '\n'.repeat(size - text.length), 'latin1');
}

// A copy of the site whose game reads harmless waves (harmlessWaves), written over a.txt in the
// game's data package, where kestra.js says a.txt lies; and a copy of the game's data folder
// with the same a.txt, for the Linux build to play the page's replays with.
export function harmlessGame(t, name) {
  const site = siteCopy(t, name);
  const script = fs.readFileSync(path.join(site, 'kestra.js'), 'latin1');
  const m = /"filename":\s*"\/data\/a\.txt",\s*"start":\s*(\d+),\s*"end":\s*(\d+)/.exec(script);
  if (!m) throw new Error('kestra.js does not say where a.txt lies in kestra.data');
  const start = Number(m[1]), waves = harmlessWaves(Number(m[2]) - start);
  const data = fs.readFileSync(path.join(site, 'kestra.data'));
  waves.copy(data, start);
  fs.writeFileSync(path.join(site, 'kestra.data'), data);
  const folder = path.join(tempFolder(t, `${name}-data`), 'data');
  fs.cpSync(setting('KESTRA_ASSETS'), folder, { recursive: true });
  fs.writeFileSync(path.join(folder, 'a.txt'), waves);
  return { site, data: folder };
}

// Serves folder with scripts/web-serve.mjs on a free port of 127.0.0.1 until the test ends.
export async function serve(t, folder) {
  const script = path.join(setting('KESTRA_SOURCE_DIR'), 'scripts', 'web-serve.mjs');
  const server = spawn(process.execPath, [script, folder, '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let errors = '';
  server.stderr.on('data', (d) => { errors += d; });
  const ended = new Promise((resolve) => server.once('exit', resolve));
  atEnd(t, async () => {
    if (server.exitCode === null && server.signalCode === null) server.kill('SIGTERM');
    await ended;
  });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (d) => {
      out += d;
      const m = /^Serving .* at (http:\/\/127\.0\.0\.1:\d+\/)$/m.exec(out);
      if (m) resolve(m[1]);
    });
    ended.then((code) => reject(new Error(`web-serve.mjs ended (${code}) before it served: ${out}${errors}`)));
  });
  return url;
}

function chromiumPath() {
  if (process.env.KESTRA_CHROMIUM) return process.env.KESTRA_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir || '.', 'chromium');
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch { /* not here */ }
  }
  throw new Error('no chromium on the PATH (Debian package chromium), and KESTRA_CHROMIUM is not set');
}

// WebGL 2 on SwiftShader, the CPU renderer Chromium ships; nothing fetched from the network.
const ARGS = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--headless=new',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'];
// As wide as the game's picture, and high enough for the page's bar above it: the canvas shows
// its 800 x 600 pixels one to one.
const VIEWPORT = { width: 800, height: 650 };

function watch(page, log) {
  page.on('console', (m) => log.push(`console ${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => log.push(`page error: ${e.message}`));
  page.on('crash', () => log.push('the page crashed'));
}

// A browser of its own with a new profile (Playwright's own temporary one) and one page; or,
// with profile (a folder of this run), a browser on that folder, which keeps the page's storage
// for a later browser on the same folder. Closed when the test ends.
// args: more of Chromium's switches.
export async function openPage(t, { profile = null, args = [] } = {}) {
  const options = { executablePath: chromiumPath(), args: [...ARGS, ...args], headless: true };
  const contextOptions = { viewport: VIEWPORT, acceptDownloads: true };
  let context, browser = null;
  if (profile) {
    context = await chromium.launchPersistentContext(profile, { ...options, ...contextOptions });
  } else {
    browser = await chromium.launch(options);
    context = await browser.newContext(contextOptions);
  }
  atEnd(t, async () => {
    await context.close().catch(() => {});
    if (browser) await browser.close().catch(() => {});
  });
  const page = context.pages()[0] || await context.newPage();
  const log = [];
  watch(page, log);
  return { context, page, log };
}

// What the page says of itself, without the frames' times (they can be many).
export function pageState(page) {
  return page.evaluate(() => {
    const s = window.kestraState;
    if (!s) return null;
    const text = (id) => document.getElementById(id)?.textContent ?? null;
    return { ...s, frames: s.frames.length, ended: text('ended'), status: text('status') };
  });
}

// Text for a failure: the page's state and what it logged.
export async function describePage(page, log) {
  let state;
  try {
    state = JSON.stringify(await pageState(page), null, 1);
  } catch (e) {
    state = `(unreadable: ${e.message})`;
  }
  return `kestraState: ${state}\npage log:\n${log.slice(-40).join('\n')}`;
}

// Waits until fn (run in the page, with arg) is true; a failure says what the page showed.
export async function waitInPage(page, log, what, fn, arg, timeout = SHOW_MS) {
  try {
    await page.waitForFunction(fn, arg, { timeout, polling: 100 });
  } catch (e) {
    throw new Error(`waiting for ${what}: ${e.message.split('\n')[0]}\n${await describePage(page, log)}`);
  }
}

export function waitForPhase(page, log, phase, timeout = SHOW_MS) {
  return waitInPage(page, log, `the phase "${phase}"`, (p) => window.kestraState?.phase === p, phase, timeout);
}

// ---- pictures

// A picture: width, height and pixels as 0xRRGGBB, top row first.
export class Picture {
  constructor(width, height, pixels) {
    this.width = width;
    this.height = height;
    this.pixels = pixels;
  }
  at(x, y) { return this.pixels[y * this.width + x]; }
  static fromRgba(width, height, rgba) {
    const pixels = new Uint32Array(width * height);
    for (let i = 0; i < pixels.length; ++i) pixels[i] = (rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2];
    return new Picture(width, height, pixels);
  }
  // A binary PPM (P6), as the X tests write them.
  static readPpm(file) {
    const bytes = fs.readFileSync(file);
    const m = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(bytes.subarray(0, 64).toString('latin1'));
    if (!m) throw new Error(`${file} is no binary PPM`);
    const width = +m[1], height = +m[2], rgb = bytes.subarray(m[0].length);
    const pixels = new Uint32Array(width * height);
    for (let i = 0; i < pixels.length; ++i) pixels[i] = (rgb[3 * i] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2];
    return new Picture(width, height, pixels);
  }
  savePng(file) {
    const raw = Buffer.alloc((this.width * 3 + 1) * this.height);
    let o = 0;
    for (let y = 0; y < this.height; ++y) {
      raw[o++] = 0;
      for (let x = 0; x < this.width; ++x) {
        const p = this.at(x, y);
        raw[o++] = p >> 16;
        raw[o++] = (p >> 8) & 0xff;
        raw[o++] = p & 0xff;
      }
    }
    const header = Buffer.alloc(13);
    header.writeUInt32BE(this.width, 0);
    header.writeUInt32BE(this.height, 4);
    header.set([8, 2, 0, 0, 0], 8);  // 8 bits, RGB
    const chunk = (type, data) => {
      const length = Buffer.alloc(4);
      length.writeUInt32BE(data.length);
      const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
      const crc = Buffer.alloc(4);
      crc.writeUInt32BE(crc32(body));
      return Buffer.concat([length, body, crc]);
    };
    fs.writeFileSync(file, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]));
  }
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// The running program's canvas (id "canvas", docs/browser.md) as its own pixels: what the
// program last presented, read through a 2D canvas, whatever size the page shows it at.
// null while there is no such canvas.
export async function canvasPicture(page) {
  const got = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    if (!c || !c.width || !c.height) return null;
    const copy = document.createElement('canvas');
    copy.width = c.width;
    copy.height = c.height;
    const g = copy.getContext('2d');
    g.drawImage(c, 0, 0);
    const rgba = g.getImageData(0, 0, c.width, c.height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 0x8000) text += String.fromCharCode.apply(null, rgba.subarray(i, i + 0x8000));
    return { width: c.width, height: c.height, rgba: btoa(text) };
  });
  if (!got) return null;
  return Picture.fromRgba(got.width, got.height, Buffer.from(got.rgba, 'base64'));
}

// Polls the canvas until test(picture) is true; returns that picture. On the timeout, or when
// the canvas goes (the program ended), the last picture is kept and the failure names it, with
// explain(picture)'s words on it.
export async function waitForPicture(page, log, what, test, timeout = SHOW_MS, explain = null) {
  const end = Date.now() + timeout;
  let last = null, seen = false, gone = false;
  for (;;) {
    const picture = await canvasPicture(page);
    if (picture && test(picture)) return picture;
    gone = !picture && seen;
    seen ||= picture !== null;
    // A program's last pictures may be black: the last one with something on it is kept.
    if (picture && (!last || picture.pixels.some((c) => c !== 0))) last = picture;
    if (gone || Date.now() > end) break;
    await page.waitForTimeout(200);  // the poll's pace, not a synchronisation
  }
  let kept = '';
  if (last) {
    const file = path.join(keepFolder(), `${what.replace(/\W+/g, '-')}-last.png`);
    last.savePng(file);
    kept = `; the last picture (${last.width} x ${last.height}${explain ? ': ' + explain(last) : ''}) is ${file}`;
  }
  const why = gone ? 'the canvas went away' : `not shown in ${timeout / 1000} s`;
  throw new Error(`waiting for ${what}: ${why}${kept}\n${await describePage(page, log)}`);
}

// The CSS point over pixel (x, y) of the running program's canvas.
// Presses and releases the start window's Start Game (88, 112 in the window, 147 x 30), then
// waits for the game to start in the page.
export async function pressStartGame(page, log) {
  const button = await canvasPoint(page, 160, 125);
  await page.mouse.move(button.x, button.y);
  await page.mouse.down();
  await page.mouse.up();
  await waitInPage(page, log, 'the game to start', () => window.kestraState.program === 'kestra' &&
    window.kestraState.phase === 'game', undefined, LOAD_MS);
}

export async function canvasPoint(page, x, y) {
  const r = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const b = c.getBoundingClientRect();
    return { left: b.left, top: b.top, width: b.width, height: b.height, w: c.width, h: c.height };
  });
  return { x: r.left + (x + 0.5) * r.width / r.w, y: r.top + (y + 0.5) * r.height / r.h };
}

// ---- the game's picture, read as tests/e2e/first_picture.cpp and playfield.h read it

// The readings, as one function that names nothing outside itself: the page runs the same code
// (waitForFirstPicture). A picture p is {width, height, at(x, y) -> 0xRRGGBB}.
function pictureReadings() {
  const BAND = 0x000028;
  // Anything drawn but the black playfield and the stars, which are single white points.
  const coloured = (c) => c !== 0 && c !== 0xffffff;

  function boxOf(p, x0, y0, x1, y1) {
    const b = { left: 10000, top: 10000, right: -1, bottom: -1, pixels: 0 };
    if (p.width < x1 || p.height < y1) return b;
    for (let y = y0; y < y1; ++y) {
      for (let x = x0; x < x1; ++x) {
        if (!coloured(p.at(x, y))) continue;
        b.left = Math.min(b.left, x);
        b.right = Math.max(b.right, x);
        b.top = Math.min(b.top, y);
        b.bottom = Math.max(b.bottom, y);
        ++b.pixels;
      }
    }
    return b;
  }

  // The leftmost column of the ship at the bottom of the playfield, or -1.
  function shipLeft(p) {
    if (p.width !== 800 || p.height !== 600) return -1;
    for (let x = 100; x < 700; ++x) {
      let n = 0;
      for (let y = 572; y < 600; ++y) n += coloured(p.at(x, y));
      if (n >= 2) return x;
    }
    return -1;
  }

  function readFirstPicture(p) {
    const r = { bandMismatches: 0, playfieldBlack: 0 };
    if (p.width !== 800 || p.height !== 600) return null;
    for (let y = 0; y < 600; ++y) for (const x of [0, 50, 99, 700, 750, 799]) r.bandMismatches += p.at(x, y) !== BAND;
    for (let y = 100; y < 560; ++y) for (let x = 100; x < 700; ++x) r.playfieldBlack += p.at(x, y) === 0;
    r.ship = boxOf(p, 100, 560, 700, 600);
    r.score = boxOf(p, 100, 0, 170, 36);
    r.level = boxOf(p, 200, 200, 600, 380);
    r.enemies = boxOf(p, 210, 0, 700, 120);  // the first wave, right of the score
    return r;
  }

  // The bands, the ship, the score and "LEVEL 1" all drawn.
  function completeFirstPicture(p) {
    const r = readFirstPicture(p);
    return r !== null && r.bandMismatches === 0 && shipLeft(p) >= 0 && r.score.pixels > 0 && r.level.pixels > 500;
  }

  return { BAND, coloured, boxOf, shipLeft, readFirstPicture, completeFirstPicture };
}

export const { BAND, coloured, boxOf, shipLeft, readFirstPicture, completeFirstPicture } = pictureReadings();

// What readFirstPicture reads, in words.
export function describeFirstPicture(p) {
  const r = readFirstPicture(p);
  if (!r) return 'not 800 x 600';
  return `${r.bandMismatches} band pixels not 0x${BAND.toString(16).padStart(6, '0')} (the first ` +
    `0x${p.at(0, 300).toString(16).padStart(6, '0')}), ship left ${shipLeft(p)}, score ${r.score.pixels} pixels, ` +
    `LEVEL 1 ${r.level.pixels} pixels`;
}

// Waits for the game's first complete picture, looked for in the page at every frame it shows
// ("LEVEL 1" shows for four seconds of the game: a look from here now and then could miss
// them on a busy machine); returns that picture. A failure keeps the last picture with
// something on it.
export async function waitForFirstPicture(page, log, timeout = LOAD_MS) {
  const base64 = (d) => {
    let text = '';
    for (let i = 0; i < d.length; i += 0x8000) text += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return btoa(text);
  };
  let why = null;
  try {
    await page.waitForFunction(([source, encode]) => {
      const look = window.kestraLook ||= { readings: (0, eval)(`(${source})`)(), base64: (0, eval)(encode) };
      // The game has ended: it will show no first picture.
      if (window.kestraState?.phase === 'ended') return true;
      const c = document.getElementById('canvas');
      if (!c || c.width !== 800 || c.height !== 600) return false;
      const copy = look.copy ||= document.createElement('canvas');
      copy.width = 800;
      copy.height = 600;
      const g = copy.getContext('2d', { willReadFrequently: true });
      g.drawImage(c, 0, 0);
      const d = g.getImageData(0, 0, 800, 600).data;
      const at = (x, y) => {
        const i = 4 * (y * 800 + x);
        return (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
      };
      if (at(0, 300) || at(400, 20) || at(400, 300)) look.last = d;
      if (!look.readings.completeFirstPicture({ width: 800, height: 600, at })) return false;
      look.found = look.base64(d);
      return true;
    }, [pictureReadings.toString(), base64.toString()], { polling: 'raf', timeout });
  } catch (e) {
    why = e.message.split('\n')[0];
  }
  const found = await page.evaluate(() => window.kestraLook?.found ?? null);
  if (found) return Picture.fromRgba(800, 600, Buffer.from(found, 'base64'));
  why ??= 'the game ended first';
  let seen = '';
  const last = await page.evaluate(() => (window.kestraLook?.last ? window.kestraLook.base64(window.kestraLook.last) : null));
  if (last) {
    const picture = Picture.fromRgba(800, 600, Buffer.from(last, 'base64'));
    const file = path.join(keepFolder(), 'the-first-picture-last.png');
    picture.savePng(file);
    seen = `; the last picture with something on it (${describeFirstPicture(picture)}) is ${file}`;
  }
  throw new Error(`waiting for the game's first picture: ${why}${seen}\n${await describePage(page, log)}`);
}

// Pixels of a's rectangle (x0, y0)-(x1, y1) whose channels differ from b's by more than
// `levels`, and the largest difference.
export function differences(a, b, levels, [x0, y0, x1, y1] = [0, 0, a.width, a.height]) {
  let count = 0, largest = 0;
  for (let y = y0; y < y1; ++y) {
    for (let x = x0; x < x1; ++x) {
      const p = a.at(x, y), q = b.at(x, y);
      const d = Math.max(Math.abs((p >> 16) - (q >> 16)), Math.abs(((p >> 8) & 0xff) - ((q >> 8) & 0xff)),
        Math.abs((p & 0xff) - (q & 0xff)));
      largest = Math.max(largest, d);
      if (d > levels) ++count;
    }
  }
  return { count, largest };
}

// ---- the Linux build

// Runs a program to its end in a HOME of its own with the settings added; resolves to its exit
// code and output. Rejects when it runs longer than timeout.
export function run(t, program, args, { settings = {}, cwd = undefined, timeout = 120_000 } = {}) {
  const home = tempFolder(t, 'home');
  const env = { ...process.env, HOME: home, KESTRA_MESSAGEBOX: 'stderr', SDL_AUDIODRIVER: 'dummy', ...settings };
  delete env.XDG_STATE_HOME;
  delete env.XDG_CACHE_HOME;
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { cwd: cwd ?? home, env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '', stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${path.basename(program)} ${args.join(' ')} still ran after ${timeout / 1000} s:\n${stderr}`));
    }, timeout);
    child.on('error', (e) => { clearTimeout(timer); reject(e); });
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code: code ?? `signal ${signal}`, stdout, stderr });
    });
  });
}

// The frames a replay holds, as `kestra --replay-info` tells them.
export async function replayFrames(t, file) {
  const info = await run(t, setting('KESTRA_GAME'), ['--replay-info', file]);
  const m = /^frame\s+(\d+)$/m.exec(info.stdout);
  if (info.code !== 0 || !m) {
    throw new Error(`kestra --replay-info ${file} (exit ${info.code}):\n${info.stdout}${info.stderr}`);
  }
  return { frames: Number(m[1]), info: info.stdout };
}

// "played to its end: N frames, P pictures checked, D drawing checks", as a playback says it.
export function playedToItsEnd(text) {
  const m = /played to its end: (\d+) frames, (\d+) pictures checked, (\d+) drawing checks/.exec(text);
  return m ? { frames: Number(m[1]), pictures: Number(m[2]), drawings: Number(m[3]) } : null;
}

// A picture that reference_pictures reads off the X screen: "launcher" or "game".
export async function referencePicture(t, which) {
  const out = path.join(tempFolder(t, `reference-${which}`), `${which}.ppm`);
  const program = setting(which === 'launcher' ? 'KESTRA_LAUNCHER' : 'KESTRA_GAME');
  const made = await run(t, setting('KESTRA_REFERENCE_PICTURES'), [which, program, out], { timeout: 180_000 });
  if (made.code !== 0) throw new Error(`reference_pictures ${which} (exit ${made.code}):\n${made.stderr}`);
  return Picture.readPpm(out);
}


// The page's "Download the last replay", saved as file; its suggested name.
export async function downloadReplay(page, log, file) {
  let download;
  try {
    [download] = await Promise.all([page.waitForEvent('download', { timeout: SHOW_MS }), page.click('#download-replay')]);
  } catch (e) {
    throw new Error(`no download from #download-replay: ${e.message.split('\n')[0]}\n${await describePage(page, log)}`);
  }
  await download.saveAs(file);
  return download.suggestedFilename();
}
