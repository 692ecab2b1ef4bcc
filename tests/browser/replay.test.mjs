// Replays between the two builds, and the recording kept in the browser's storage: games
// recorded on Linux play to their end in the page with their checks passing, and a game
// recorded in the page survives a reload. (A game recorded in the page and played on Linux is
// in page.test.mjs, after the mouse has steered it.)
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import {
  LOAD_MS, SHOW_MS, describePage, downloadReplay, harmlessGame, openPage, pageState, playedToItsEnd,
  replayFrames, run, serve, setting, siteCopy, tempFolder, waitForPhase, waitInPage,
  pressStartGame,
} from './support.mjs';

// Plays the site's file name (index.html#replay=name) at the recorded pace until the game ends
// or shows a box (a playback that differs says so in one, and waits for its answer); the page's
// state and what the game printed.
async function playInThePage(t, url, name, frames) {
  const { page, log } = await openPage(t);
  await page.goto(`${url}index.html#replay=${encodeURIComponent(name)}`);
  await waitForPhase(page, log, 'game', LOAD_MS);
  // At the recorded pace, 60 frames a second, with room for a slow machine.
  await waitInPage(page, log, 'the end of the playback',
    () => window.kestraState.phase === 'ended' || document.getElementById('message-box').open,
    undefined, SHOW_MS + frames * 1000 / 60 * 4);
  const state = await pageState(page);
  return { state, text: state.output.join('\n'), describe: () => describePage(page, log) };
}

test('games recorded on Linux play to their end in the page, their checks passing', async (t) => {
  const folder = tempFolder(t, 'linux-replays');
  const site = siteCopy(t, 'linux-replays');

  // A game the scripted chaser plays now, recorded on Linux (replay format 3: what the game
  // drew is checked every 60 frames on any renderer); and the recorded fixture of format 2,
  // whose reads alone are checked off its renderer.
  const recorded = path.join(folder, 'linux.replay');
  const player = await run(t, setting('KESTRA_SCRIPTED_PLAYER'),
    ['--player', 'chase', '--frames', '600', '--record', recorded],
    { cwd: setting('KESTRA_ASSETS'), settings: { KESTRA_WINDOWED: '1' }, timeout: 240_000 });
  assert.equal(player.code, 0, player.stderr);
  fs.copyFileSync(recorded, path.join(site, 'linux.replay'));
  fs.copyFileSync(path.join(setting('KESTRA_FIXTURES'), 'replay', 'waves.replay'), path.join(site, 'waves.replay'));
  const url = await serve(t, site);

  for (const [name, drawingChecks] of [['linux.replay', true], ['waves.replay', false]]) {
    await t.test(name, async (t) => {
      const { frames } = await replayFrames(t, path.join(site, name));
      const played = await playInThePage(t, url, name, frames);
      assert.deepEqual(played.state.dialogs, [], await played.describe());
      assert.equal(played.state.exitCode, 0, await played.describe());
      assert.equal(played.state.ended, 'The replay played to its end; its checks passed.');
      // Another renderer than the recording's: no picture is compared, what the game drew is
      // (where the recording holds those checks), and every read is.
      const end = playedToItsEnd(played.text);
      assert.deepEqual(end, { frames, pictures: 0, drawings: drawingChecks ? Math.floor(frames / 60) : 0 }, played.text);
      t.diagnostic(`replay table: ${name}, recorded on Linux, played in the browser: ${frames} frames, ` +
        `${end.drawings} drawing checks, ${end.pictures} pictures checked, exit ${played.state.exitCode}`);
    });
  }
});

// The page's storage as the programs' IDBFS keeps it (page.js reads it so too): the newest game
// file's bytes (base64), or null, and whether last.replay is there (a link kept as an empty
// file). IDBFS writes its entries one by one, in the order of their names: a game file seen
// with last.replay is a write that has ended.
function storedGame() {
  return new Promise((resolve) => {
    const open = indexedDB.open('/home/web_user/.local/state');
    open.onupgradeneeded = () => open.transaction.abort();
    open.onerror = () => resolve({ game: null, last: false });
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); resolve({ game: null, last: false }); return; }
      const games = [];
      let last = false;
      const tx = db.transaction('FILE_DATA', 'readonly');
      const cursor = tx.objectStore('FILE_DATA').openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) return;
        if (/\/kestra\/game-[^/]*\.replay$/.test(c.key) && c.value.contents?.length) games.push(c.value);
        if (/\/kestra\/last\.replay$/.test(c.key)) last = true;
        c.continue();
      };
      tx.oncomplete = () => {
        db.close();
        games.sort((a, b) => new Date(b.timestamp) - new Date(a.timestamp));
        resolve({ game: games.length ? btoa(String.fromCharCode(...new Uint8Array(games[0].contents))) : null, last });
      };
    };
  });
}

test('a recording of more than 600 frames survives a reload of the page', async (t) => {
  const folder = tempFolder(t, 'reload');
  // Waves that never fire: standing still, the real game's ship loses every life in ten
  // seconds, and the game would end on its own soon after its first save.
  const url = await serve(t, harmlessGame(t, 'reload').site);
  const { page, log } = await openPage(t, { profile: path.join(folder, 'profile') });
  await page.goto(url + 'index.html');
  await waitForPhase(page, log, 'launcher', LOAD_MS);
  await waitInPage(page, log, 'the start window', () => document.getElementById('canvas')?.width === 323);
  await pressStartGame(page, log);

  // The game saves its recording every 600 frames; the page writes it to IndexedDB. Waited for
  // in the storage itself, until that write has ended: a reload before then may lose it.
  const stored = path.join(folder, 'stored.replay');
  let storedFrames = 0;
  const end = Date.now() + SHOW_MS + 600 * 1000 / 60 * 4;
  for (let written = false; !written;) {
    if (Date.now() > end) {
      throw new Error(`the page's storage holds ${storedFrames ? storedFrames + ' frames' : 'no game'} ` +
        `of the recording\n${await describePage(page, log)}`);
    }
    const { game, last } = await page.evaluate(storedGame);
    if (game) {
      fs.writeFileSync(stored, Buffer.from(game, 'base64'));
      storedFrames = (await replayFrames(t, stored)).frames;
    }
    written = storedFrames >= 600 && last;
    if (!written) await page.waitForTimeout(500);  // the poll's pace
  }
  // A recording that reached the storage only as the game ended (when the page writes all) was
  // not kept every 600 frames.
  assert.equal((await pageState(page)).phase, 'game',
    'the recording was in the page\'s storage only after the game ended');

  await page.reload();
  await waitForPhase(page, log, 'launcher', LOAD_MS);
  const file = path.join(folder, 'after-reload.replay');
  assert.equal(await downloadReplay(page, log, file), 'last.replay');
  const { frames } = await replayFrames(t, file);
  assert.ok(frames >= storedFrames,
    `the replay after the reload holds ${frames} frames, the storage held ${storedFrames}`);
  t.diagnostic(`after the reload: ${frames} frames (${storedFrames} stored before it)`);
});
