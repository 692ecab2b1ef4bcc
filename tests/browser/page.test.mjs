// The page as a player meets it, in headless Chromium on SwiftShader: the start window and the
// game's first picture beside the Linux build's, the music, the mouse, Escape, the game's
// recording played on Linux, the message box and the words without WebGL 2.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import {
  LOAD_MS, canvasPicture, canvasPoint, completeFirstPicture, describePage, differences, downloadReplay, harmlessGame,
  keepFolder, openPage, pageState, playedToItsEnd, readFirstPicture, referencePicture, replayFrames, run, serve, setting, shipLeft,
  siteCopy, tempFolder, waitForFirstPicture, waitForPhase, waitForPicture, waitInPage,
  pressStartGame,
} from './support.mjs';

// Keeps both pictures of a comparison that failed.
function keepPair(name, browser, linux) {
  const folder = keepFolder();
  browser.savePng(path.join(folder, `${name}-browser.png`));
  linux.savePng(path.join(folder, `${name}-linux.png`));
  return `pictures kept in ${folder} (${name}-browser.png, ${name}-linux.png)`;
}

// Watches the page's sound: every ScriptProcessorNode made (SDL's audio output) has the blocks
// that its handler filled counted, and those with a sample off zero; and the audio contexts are
// kept for their states.
function listenToTheSound() {
  const heard = window.kestraHeard = { contexts: [], blocks: 0, loud: 0 };
  const make = BaseAudioContext.prototype.createScriptProcessor;
  BaseAudioContext.prototype.createScriptProcessor = function (...args) {
    const node = make.apply(this, args);
    heard.contexts.push(this);
    // SDL sets the handler after making the node: the handler is wrapped, so that the block is
    // read once it is filled.
    let handler = null;
    Object.defineProperty(node, 'onaudioprocess', {
      get: () => handler,
      set: (h) => {
        handler = h;
        node.addEventListener('audioprocess', (e) => {
          h.call(node, e);
          heard.blocks += 1;
          for (let c = 0; c < e.outputBuffer.numberOfChannels; ++c) {
            if (e.outputBuffer.getChannelData(c).some((v) => Math.abs(v) > 1e-3)) {
              heard.loud += 1;
              break;
            }
          }
        });
      },
    });
    return node;
  };
}

// The start window's pictures come from the same bitmaps and its text from the same font files
// (bundled in the launcher's data) as on Linux, drawn by SDL's renderer on both; only the
// glyphs' blending onto the panel rounds differently (WebGL's blending against SDL's on the X
// screen): up to 2 levels of a channel on the antialiased edges of the text. Any pixel off by
// more than 3 levels fails: a missing face, a glyph of another size, a picture moved by a pixel
// or a colour channel swapped all differ by tens of levels.
const LAUNCHER_LEVELS = 3;

// The game's first picture, compared as the Windows build's is (tests/e2e/first_picture.h):
// the enemies and stars move every frame, and each build is caught at some frame of its start,
// so only their presence counts; the meshes and the text are rasterised by SwiftShader here and
// by Mesa's llvmpipe there, whose edge pixels and shades differ a little. Exact: the two bands
// (to the last pixel, their colour 0x000028 included). Within 2 pixels: the ship's and the
// score's boxes; within 4: "LEVEL 1"'s; their coloured pixel counts within a fifth.
const PARTS = [['ship', 2], ['score', 2], ['level', 4]];

test('the start window and Start Game\'s first picture are the Linux build\'s, with the music playing', async (t) => {
  const linuxLauncher = await referencePicture(t, 'launcher');
  const linuxGame = await referencePicture(t, 'game');
  assert.ok(completeFirstPicture(linuxGame), 'the Linux build\'s first picture is incomplete');

  const url = await serve(t, setting('KESTRA_WEB_SITE'));
  const { page, log } = await openPage(t);
  await page.addInitScript(listenToTheSound);
  await page.goto(url + 'index.html');
  await waitForPhase(page, log, 'launcher', LOAD_MS);

  // The start window: shown once every pixel is the Linux one's within the tolerance.
  let closest = null;
  const launcher = await waitForPicture(page, log, 'the start window', (p) => {
    if (p.width !== linuxLauncher.width || p.height !== linuxLauncher.height) return false;
    const d = differences(p, linuxLauncher, LAUNCHER_LEVELS);
    if (!closest || d.count < closest.d.count) closest = { d, p };
    return d.count === 0;
  }).catch((e) => {
    const kept = closest ? `; closest: ${closest.d.count} pixels off by more than ${LAUNCHER_LEVELS} levels, ` +
      `${closest.d.largest} at most; ${keepPair('launcher', closest.p, linuxLauncher)}` : '';
    throw new Error(e.message + kept);
  });
  t.diagnostic(`start window: largest difference ${differences(launcher, linuxLauncher, 0).largest} levels, ` +
    `${differences(launcher, linuxLauncher, 0).count} pixels differ at all`);

  await pressStartGame(page, log);

  const shot = await waitForFirstPicture(page, log);
  const a = readFirstPicture(linuxGame), b = readFirstPicture(shot);
  const figures = ['ship', 'score', 'level', 'enemies'].map((part) =>
    `${part}: Linux x ${a[part].left}..${a[part].right} y ${a[part].top}..${a[part].bottom} ${a[part].pixels} px; ` +
    `browser x ${b[part].left}..${b[part].right} y ${b[part].top}..${b[part].bottom} ${b[part].pixels} px`).join('\n') +
    `\nblack playfield pixels: Linux ${a.playfieldBlack}, browser ${b.playfieldBlack} of 276000`;
  t.diagnostic(figures);
  const failed = [];
  const expect = (ok, what) => { if (!ok) failed.push(what); };
  expect(b.bandMismatches === 0, `${b.bandMismatches} band pixels are not 0x000028`);
  expect(b.playfieldBlack > 276000 * 0.95, 'the playfield is not black');
  expect(Math.abs(b.playfieldBlack - a.playfieldBlack) <= 2760, 'the black playfield pixels differ by more than 1 %');
  for (const [part, tolerance] of PARTS) {
    for (const edge of ['left', 'right', 'top', 'bottom']) {
      expect(Math.abs(b[part][edge] - a[part][edge]) <= tolerance,
        `${part} ${edge}: ${b[part][edge]}, Linux ${a[part][edge]}`);
    }
    expect(Math.abs(b[part].pixels - a[part].pixels) <= a[part].pixels / 5 + 10,
      `${part}: ${b[part].pixels} coloured pixels, Linux ${a[part].pixels}`);
  }
  expect(b.enemies.pixels > 0, 'no enemies have come in');
  // The ship's colours, each channel's mean over the lit pixels of its box (the ship stands at
  // its start place in both pictures): the rasterisers' means agree to a tenth of a level here,
  // while a texture whose red and blue changed places moves red's by 13 and blue's by 19.
  const means = (p, box) => {
    const sum = [0, 0, 0];
    let lit = 0;
    for (let y = box.top; y <= box.bottom; ++y) {
      for (let x = box.left; x <= box.right; ++x) {
        const c = p.at(x, y);
        if (!c) continue;
        sum[0] += c >> 16;
        sum[1] += (c >> 8) & 0xff;
        sum[2] += c & 0xff;
        ++lit;
      }
    }
    return sum.map((v) => v / Math.max(1, lit));
  };
  const linuxShip = means(linuxGame, a.ship), browserShip = means(shot, a.ship);
  t.diagnostic(`ship's mean red, green, blue: Linux ${linuxShip.map((v) => v.toFixed(1)).join(', ')}; ` +
    `browser ${browserShip.map((v) => v.toFixed(1)).join(', ')}`);
  ['red', 'green', 'blue'].forEach((channel, i) => expect(Math.abs(browserShip[i] - linuxShip[i]) <= 4,
    `the ship's mean ${channel} ${browserShip[i].toFixed(1)}, Linux ${linuxShip[i].toFixed(1)}`));
  assert.deepEqual(failed, [], `${figures}\n${keepPair('first-picture', shot, linuxGame)}`);

  // The music: SDL's audio context runs, and what the game gives it is not silence. (Headless
  // Chromium starts sound without a gesture, so that the click on Start Game lets it start is
  // not seen here.)
  await waitInPage(page, log, 'the music to play', () => {
    const h = window.kestraHeard;
    return h.contexts.some((c) => c.state === 'running') && h.loud > 0;
  }).catch(async (e) => {
    const heard = await page.evaluate(() => ({
      states: kestraHeard.contexts.map((c) => c.state), blocks: kestraHeard.blocks, loud: kestraHeard.loud,
    }));
    throw new Error(`${e.message}\nsound: ${JSON.stringify(heard)}`);
  });
});

// Moves the mouse over the canvas 6 CSS pixels at a time, one way, a move a frame, until the
// ship has gone `distance` pixels that way (the game takes only the sign of a frame's motion:
// one step a frame). mouse: {x, y}, where the pointer is; without pointer lock SDL sees the
// motion only over the canvas, which a move a frame keeps it over.
async function steer(page, log, mouse, direction, distance) {
  // The ship is not drawn in every frame (it blinks while it is hit).
  const before = shipLeft(await waitForPicture(page, log, 'the ship', (p) => shipLeft(p) >= 0));
  const target = before + direction * distance;
  const way = direction > 0 ? 'right' : 'left';
  for (let moves = 1; ; ++moves) {
    const frames = await page.evaluate(() => window.kestraState.frames.length);
    mouse.x += direction * 6;
    await page.mouse.move(mouse.x, mouse.y);
    await waitInPage(page, log, `a frame after the mouse moved ${way}`, (n) => window.kestraState.frames.length > n, frames);
    const now = shipLeft(await canvasPicture(page));
    if (now >= 0 && (direction > 0 ? now >= target : now <= target)) return now;
    if (moves === 200) {
      throw new Error(`the ship went from ${before} to ${now}, not to ${target}, in ${moves} moves of the mouse ` +
        `${way}, to x ${mouse.x}\n${await describePage(page, log)}`);
    }
  }
}

const lockedTo = (page) => page.evaluate(() => document.pointerLockElement?.id ?? null);

test('the mouse steers the ship with and without pointer lock, Escape ends the game, and its recording plays on Linux', async (t) => {
  const folder = tempFolder(t, 'steer');
  // Waves that never fire: the ship is not hit while the test steers it, however long that
  // takes (the real first wave's gunship over the start place can end a slow test's game).
  const game = harmlessGame(t, 'steer');
  const url = await serve(t, game.site);
  const { page, log } = await openPage(t);
  await page.goto(url + 'index.html#play');
  await waitForFirstPicture(page, log);

  // Without pointer lock (no click yet) SDL takes the motion from the pointer's places over
  // the canvas. The ship starts right of the middle: first left, then right.
  const centre = await canvasPoint(page, 400, 300);
  const mouse = { ...centre };
  await page.mouse.move(mouse.x, mouse.y);
  assert.equal(await lockedTo(page), null);
  const left = await steer(page, log, mouse, -1, 40);
  await steer(page, log, mouse, +1, 40);

  // A click fires (the shot is the game's business) and is the gesture that SDL's request for
  // pointer lock waits for: the first click locks the pointer to the canvas.
  await page.mouse.down();
  await page.mouse.up();
  await waitInPage(page, log, 'pointer lock on the game\'s canvas after a click',
    () => document.pointerLockElement?.id === 'canvas');
  // Locked, the motion is the events' movementX wherever the pointer was.
  await steer(page, log, mouse, -1, 40);
  const right = await steer(page, log, mouse, +1, 40);
  t.diagnostic(`ship steered between x ${left} and ${right}`);

  await page.keyboard.press('Escape');
  await waitForPhase(page, log, 'ended');
  const state = await pageState(page);
  assert.equal(state.exitCode, 0, await describePage(page, log));
  assert.equal(state.ended, 'The game has ended.');
  assert.equal(await lockedTo(page), null, 'the pointer is still locked after the game ended');
  assert.ok(await page.isVisible('#ended'));

  // The game's recording, as the page hands it out.
  const file = path.join(folder, 'browser.replay');
  assert.equal(await downloadReplay(page, log, file), 'last.replay');
  const { frames } = await replayFrames(t, file);
  // The game ran a few seconds: the steering above took hundreds of frames.
  assert.ok(frames >= 120, `${frames} frames recorded`);

  // Played on Linux as fast as it goes, in a data folder with the same waves: another renderer,
  // so no picture is compared there, but every 60 frames what the game drew is.
  const played = await run(t, setting('KESTRA_GAME'), ['--replay', file, '--fast'], { cwd: game.data, timeout: 300_000 });
  assert.equal(played.code, 0, played.stderr);
  const end = playedToItsEnd(played.stderr);
  assert.deepEqual(end, { frames, pictures: 0, drawings: Math.floor(frames / 60) }, played.stderr);
  t.diagnostic(`replay table: recorded in the browser, played on Linux: ${frames} frames, ${end.drawings} drawing checks, ` +
    `${end.pictures} pictures checked, exit ${played.code}`);
});

test('a message box is the page\'s dialog, the same box as on Linux, and OK answers it', async (t) => {
  // A replay file that is no replay: the game says so in a box, then ends with exit code 2.
  const site = siteCopy(t, 'box');
  const broken = path.join(site, 'broken.replay');
  fs.writeFileSync(broken, Buffer.alloc(600, 0x5a));
  const linux = await run(t, setting('KESTRA_GAME'), ['--replay', broken]);
  assert.equal(linux.code, 2, linux.stderr);
  const box = /^(Kestra replay): (.*)$/m.exec(linux.stderr);
  assert.ok(box, `no box on Linux:\n${linux.stderr}`);
  // The text names the file, which the page plays from a copy of its own.
  const [before, after] = box[2].split(broken);
  assert.ok(after !== undefined, `the box does not name the file:\n${linux.stderr}`);

  const url = await serve(t, site);
  const { page, log } = await openPage(t);
  await page.goto(url + 'index.html#replay=broken.replay');
  await waitInPage(page, log, 'the message box', () => document.getElementById('message-box').open, undefined, LOAD_MS);
  const caption = await page.textContent('#message-box-caption'), text = await page.textContent('#message-box-text');
  assert.equal(caption, box[1]);
  assert.ok(text.startsWith(before) && text.endsWith(after) && text.length > before.length + after.length,
    `the page's box says "${text}", Linux's "${box[2]}"`);
  assert.deepEqual((await pageState(page)).dialogs, [{ caption, text }]);
  // The program waits for the answer.
  assert.equal((await pageState(page)).phase, 'game');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'message-box-ok');

  await page.click('#message-box-ok');
  await waitForPhase(page, log, 'ended');
  const state = await pageState(page);
  assert.equal(await page.evaluate(() => document.getElementById('message-box').open), false);
  assert.equal(state.exitCode, 2);
  assert.match(state.ended, /^The game stopped \(exit code 2\)/);
});

test('without WebGL 2 the page says so in words and loads nothing', async (t) => {
  const url = await serve(t, setting('KESTRA_WEB_SITE'));
  // A browser with WebGL 2 turned off (WebGL 1 stays), and the page's own switch that pretends so.
  for (const [how, args, address] of [['a browser without WebGL 2', ['--disable-webgl2'], 'index.html'],
    ['index.html?nowebgl', [], 'index.html?nowebgl']]) {
    await t.test(how, async (t) => {
      const { page, log } = await openPage(t, { args });
      const loaded = [];
      page.on('request', (r) => {
        if (/kestra(-launcher)?\.(js|wasm|data)$/.test(new URL(r.url()).pathname)) loaded.push(r.url());
      });
      await page.goto(url + address);
      await waitForPhase(page, log, 'no-webgl');
      assert.ok(await page.isVisible('#no-webgl'));
      assert.match(await page.textContent('#no-webgl'), /WebGL 2/);
      assert.equal(await page.evaluate(() => document.querySelector('canvas#canvas')), null);
      // Nothing comes after: the page stays as it is.
      await page.waitForLoadState('networkidle');
      assert.deepEqual(loaded, []);
      assert.equal((await pageState(page)).phase, 'no-webgl');
    });
  }
});
