// The browser build in Debian's headless Chromium on software WebGL 2:
//   node web/browser_test.mjs --build build/web --modules DIR --check check_png --work DIR
//        [--only controls] [--bench N --desktop busway]
// Serves the build on 127.0.0.1, measures what a phone downloads, runs a
// scripted first launch (screenshots checked for a real picture and widget
// colours at their layout places), reloads and finds the profile kept in the
// browser's storage, drives the level with the browser's own events (two
// fingers at once, keys, a gamepad, a resize), turns a phone sideways, then
// plays with real touches: sound starts on the first.
// With --only controls, the level's controls and the phone's turn alone.
// With --bench, the level's frame rate in the browser and on the desktop, one run.
import {execFileSync, spawnSync} from 'node:child_process';
import {appendFileSync, mkdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {get} from 'node:http';
import {createRequire} from 'node:module';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {serve} from './serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const opt = {};
for (let i = 2; i < process.argv.length; i += 2) opt[process.argv[i].slice(2)] = process.argv[i + 1];
const puppeteer = createRequire(join(resolve(opt.modules), 'package.json'))('puppeteer-core');
const work = resolve(opt.work);
rmSync(work, {recursive: true, force: true});
mkdirSync(work, {recursive: true});

let failures = 0;
const fail = what => { console.log('FAIL ' + what); ++failures; };
const budgetMB = 15;

function fetchSize(url) {
  return new Promise((ok, bad) => get(url, {headers: {'Accept-Encoding': 'gzip'}}, res => {
    let n = 0;
    res.on('data', c => { n += c.length; });
    res.on('end', () => ok({status: res.statusCode, bytes: n}));
  }).on('error', bad));
}

// One Chromium; its profile folder lives in the work folder, so a reload finds the same storage.
async function browser(extraArgs = []) {
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--window-size=1280,720',
                '--autoplay-policy=user-gesture-required', ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
  return puppeteer.launch({executablePath: opt.chromium || '/usr/bin/chromium', headless: true, args,
                           userDataDir: join(work, 'profile'), defaultViewport: {width: 1280, height: 720}});
}

// Opens the page and collects what the game prints, until a line matches `until`.
// `setUp` runs on the new page before it loads; `seen(test, seconds)` waits for
// a line passing `test` that came after the previous one `seen` returned.
async function open(b, url, until, seconds, log, setUp = async () => {}) {
  const page = await b.newPage();
  await setUp(page);
  writeFileSync(join(work, log), '');
  const lines = [];
  let done, from = 0, wake = () => {};
  const finished = new Promise(ok => { done = ok; });
  page.on('console', m => {
    const text = m.text();
    lines.push(text);
    appendFileSync(join(work, log), text + '\n');
    if (until.test(text)) done(text);
    wake();
  });
  page.on('pageerror', e => lines.push('page error: ' + e.message));
  await page.goto(url, {waitUntil: 'load'});
  const timer = new Promise(ok => setTimeout(() => ok(null), seconds * 1000));
  const last = await Promise.race([finished, timer]);
  const seen = async (test, secs) => {
    const end = Date.now() + secs * 1000;
    for (;;) {
      const i = lines.findIndex((l, k) => k >= from && test(l));
      if (i >= 0) { from = i + 1; return lines[i]; }
      const left = end - Date.now();
      if (left <= 0) return null;
      await new Promise(ok => { wake = ok; setTimeout(ok, Math.min(left, 500)); });
    }
  };
  return {page, lines, last, seen};
}

function firstFrameMs(lines) {
  for (const l of lines) {
    const m = /first frame drawn (\d+) ms/.exec(l);
    if (m) return Number(m[1]);
  }
  return -1;
}

// The screenshots a script wrote, checked at its "# pixel" lines.
async function checkShots(page, scriptText) {
  const shots = [...scriptText.matchAll(/^screenshot (\S+)$/gm)].map(m => m[1]);
  for (const shot of shots) {
    const name = shot.split('/').pop();
    const b64 = await page.evaluate(p => {
      const bytes = FS.readFile(p);
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(s);
    }, shot).catch(e => null);
    if (!b64) { fail(`no screenshot ${shot}`); continue; }
    writeFileSync(join(work, name), Buffer.from(b64, 'base64'));
    const points = [...scriptText.matchAll(new RegExp(`^# pixel ${name} (.*)$`, 'gm'))].flatMap(m => m[1].split(/\s+/));
    checkPng(join(work, name), points);
  }
}

// Screenshots of the page until one passes the checks, as a player waits to see a button.
async function waitToSee(page, file, points, seconds) {
  const end = Date.now() + seconds * 1000;
  do {
    await page.screenshot({path: file});
    if (spawnSync(opt.check, [file, ...points]).status === 0) return true;
    await new Promise(ok => setTimeout(ok, 500));
  } while (Date.now() < end);
  return false;
}

function checkPng(file, points) {
  const r = spawnSync(opt.check, [file, ...points], {encoding: 'utf8'});
  process.stdout.write(r.stdout + r.stderr);
  if (r.status !== 0) fail(`${file} failed its checks`);
}

const scripts = Object.fromEntries(['first_launch.txt', 'returning.txt', 'controls.txt']
  .map(f => ['/test/' + f, readFileSync(join(here, f), 'utf8')]));
const server = await serve(resolve(opt.build), 0, '127.0.0.1', scripts);
const base = `http://127.0.0.1:${server.address().port}/`;
const exitLine = /^busway: exit code \d+/;
// The bus's input as the recorder traces it: throttle, steering, brake.
const driveLine = /input drive (\S+) (\S+) (\S+)$/;
const drive = line => line && driveLine.exec(line).slice(1).map(Number);

try {
  if (opt.bench) await bench();
  else if (opt.only === 'controls') await controlsOnly();
  else await playthrough();
} finally {
  server.close();
}
console.log(failures ? `browser test: ${failures} failure(s); see ${work}` : 'browser test: ok');
process.exit(failures ? 1 : 0);

async function playthrough() {
  // What a phone downloads, compressed as served.
  let total = 0;
  for (const f of ['index.html', 'busway.js', 'busway.wasm', 'busway.data']) {
    const {status, bytes} = await fetchSize(base + f);
    if (status !== 200) fail(`${f}: HTTP ${status}`);
    console.log(`download: ${f} ${(bytes / 1e6).toFixed(2)} MB`);
    total += bytes;
  }
  console.log(`download: ${(total / 1e6).toFixed(2)} MB in all, compressed as served (budget ${budgetMB} MB)`);
  if (total > budgetMB * 1e6) fail(`the download is ${(total / 1e6).toFixed(2)} MB`);

  const b = await browser();
  try {
    // A first launch, scripted.
    const first = await open(b, base + '?seed=3&ad-auto-close=1&script=/test/first_launch.txt', exitLine, 900, 'first_launch.log');
    console.log(`first frame: ${firstFrameMs(first.lines)} ms after the page load`);
    if (first.last !== 'busway: exit code 0') fail(`the first launch ended with ${first.last || 'no exit'}: ${join(work, 'first_launch.log')}`);
    for (const want of ['scene active gameplay', 'input click /Canvas/StartEngine', 'input type /Canvas/NamePage/NameField Zoë'])
      if (!first.lines.some(l => l.includes(want))) fail(`no "${want}" in the first launch's trace`);
    await checkShots(first.page, scripts['/test/first_launch.txt']);
    // The last save reaches IndexedDB before the page goes.
    await first.page.waitForFunction(() => true, {timeout: 1000});
    await new Promise(ok => setTimeout(ok, 1500));
    if (!first.lines.some(l => l.includes('saved to browser storage'))) fail('nothing was written to the browser storage');
    await first.page.close();

    // Reloaded, the profile is still there.
    const again = await open(b, base + '?seed=3&script=/test/returning.txt', exitLine, 300, 'returning.log');
    if (again.last !== 'busway: exit code 0') fail(`after the reload: ${again.last || 'no exit'}: ${join(work, 'returning.log')}`);
    await again.page.close();

    await controls(b);
    await orientation(b);

    // A player's touches: sound waits for the first; Play leads to the mode screen.
    const play = await open(b, base + '?ad-auto-close=0.5', /first frame drawn/, 120, 'touch.log');
    const audio = () => play.page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext) ? Module.SDL2.audioContext.state : 'none');
    const before = await audio();
    // Tapped once the menu shows Play (after the splash and the interstitial that closes itself).
    const menu = join(work, 'touch_menu.png'), modes = join(work, 'touch_modes.png');
    const play_ = ['490', '300', '41', '168', '87', '10'];
    if (!await waitToSee(play.page, menu, play_, 120)) fail('the menu never showed Play');
    await play.page.touchscreen.tap(640, 300);
    // City Routes' Drive button and Harbour Trucks' Get it, from the mode screen's layout.
    const drive_ = ['300', '470', '41', '168', '87', '12', '800', '470', '133', '77', '204', '12'];
    await waitToSee(play.page, modes, drive_, 60);
    checkPng(modes, drive_);
    const after = await audio();
    console.log(`sound: ${before} before the first touch, ${after} after it`);
    if (before === 'running' || after !== 'running') fail(`sound was ${before} before the first touch and ${after} after`);
  } finally {
    await b.close();
  }
}

async function bench() {
  const frames = Number(opt.bench);
  // The desktop's bench on Mesa's software renderer before and after the same
  // level in the browser: the machine's load moves, the mean of the two stands for it.
  const desktop = () => execFileSync(opt.desktop, ['--bench-frames', String(frames)], {
    encoding: 'utf8', env: {...process.env, LP_NUM_THREADS: '2', SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy'}});
  const fps = text => Number((/bench: ([\d.]+) fps/.exec(text) || [0, 0])[1]);
  const b = await browser(['--disable-frame-rate-limit', '--disable-gpu-vsync']);
  try {
    // The first frame a player sees: a first launch's splash, from the page load.
    const launch = await open(b, base, /first frame drawn/, 60, 'launch.log');
    const first = firstFrameMs(launch.lines);
    await launch.page.close();
    const before = desktop();
    const run = await open(b, base + `?bench=${frames}`, exitLine, 600, 'bench.log');
    const after = desktop();
    const web = run.lines.join('\n');
    console.log('desktop before:\n' + before.trim() + '\nbrowser:\n' + run.lines.filter(l => l.startsWith('bench:')).join('\n') +
                '\ndesktop after:\n' + after.trim());
    const d = (fps(before) + fps(after)) / 2, w = fps(web);
    console.log(`bench: browser ${w} fps, desktop ${fps(before)} and ${fps(after)} fps (mean ${d.toFixed(1)}): ` +
                `${(100 * w / Math.max(d, 1e-9)).toFixed(0)} % (budget 50 %)`);
    console.log(`first frame: ${first} ms after the page load (budget 3000 ms)`);
    if (!(w >= d / 2)) fail('the browser runs the level at less than half the desktop frame rate');
    if (!(first >= 0 && first <= 3000)) fail('the first frame came later than 3 s');
  } finally {
    await b.close();
  }
}

// A fresh browser for the controls alone (web.sh test -- --only controls while working on them).
async function controlsOnly() {
  const b = await browser();
  try {
    await controls(b);
    await orientation(b);
  } finally {
    await b.close();
  }
}

// A player's own controls in the level, each through the browser's events:
// two fingers at once (gas held, wheel turned), keys, a gamepad (the page's
// Gamepad API stubbed with a standard pad), and a resize the layout follows.
async function controls(b) {
  const stub = page => page.evaluateOnNewDocument(() => {
    // Where a browser has a gamepad: navigator.getGamepads and the connect event.
    window.bwPads = [null, null, null, null];
    Navigator.prototype.getGamepads = () => window.bwPads;
  });
  const run = await open(b, base + '?seed=3&ad-auto-close=1&record=/controls_recorded.txt&script=/test/controls.txt',
                         /print Player.Controls = |FAIL line|exit code/, 900, 'controls.log', stub);
  const {page, seen} = run;
  const log = join(work, 'controls.log');
  try {
    if (!run.last || !run.last.includes('print')) return fail(`the controls' level did not start: ${run.last || 'timed out'}: ${log}`);
    const until = async (what, test) => {
      const got = await seen(l => driveLine.test(l) && test(drive(l)), 60);
      if (!got) fail(`${what}: no such drive line in ${log}`);
      else console.log(`controls: ${what}: ${got.replace(/^.*input /, '')}`);
      return got;
    };

    // Two fingers: the right thumb holds the gas, the left the right arrow and
    // slides off it a little (it keeps the control it pressed); a third taps the horn.
    const cdp = await page.createCDPSession();
    const touches = (type, points) => cdp.send('Input.dispatchTouchEvent',
      {type, touchPoints: points.map(([id, x, y]) => ({id, x, y, radiusX: 8, radiusY: 8, force: 1}))});
    const gas = [1, 1170, 570], right = [2, 285, 605], slid = [2, 300, 540], horn = [3, 895, 465];
    await touches('touchStart', [gas]);
    await until('gas held', ([t, st]) => t === 1 && st === 0);
    await touches('touchStart', [gas, right]);
    await until('gas and the right arrow at once', ([t, st]) => t === 1 && st === 1);
    await touches('touchMove', [gas, slid]);
    await touches('touchStart', [gas, slid, horn]);
    await touches('touchEnd', [horn]);  // an end names the fingers that lift
    if (!await seen(l => /input call \S+:VehicleController honk$/.test(l), 60)) fail(`the third finger's horn: not in ${log}`);
    await touches('touchEnd', [slid]);
    await until('the arrow let go, the gas still held', ([t, st]) => t === 1 && st === 0);
    await touches('touchEnd', [gas]);
    await until('all fingers up', ([t, st, br]) => t === 0 && st === 0 && br === 0);

    // Keys: up and left together, then brake.
    await page.keyboard.down('ArrowUp');
    await page.keyboard.down('ArrowLeft');
    await until('keys up and left', ([t, st]) => t === 1 && st === -1);
    await page.keyboard.up('ArrowUp');
    await page.keyboard.up('ArrowLeft');
    await page.keyboard.down('Space');
    await until('key space brakes', ([t, st, br]) => t === 0 && st === 0 && br === 1);
    await page.keyboard.up('Space');
    await until('keys up', ([t, st, br]) => t === 0 && st === 0 && br === 0);

    // A gamepad connects; its left stick steers right, A is the gas, then all let go.
    const pad = (axes, pressed) => page.evaluate((axes, pressed) => {
      const first = !window.bwPads[0];
      window.bwPads[0] = {id: 'Test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
                          timestamp: performance.now(), axes,
                          buttons: Array.from({length: 17}, (_, i) => ({pressed: pressed.includes(i), touched: false,
                                                                        value: pressed.includes(i) ? 1 : 0}))};
      if (first) {
        const ev = new Event('gamepadconnected');
        ev.gamepad = window.bwPads[0];
        window.dispatchEvent(ev);
      }
    }, axes, pressed);
    await pad([0, 0, 0, 0], []);
    await new Promise(ok => setTimeout(ok, 500));
    await pad([0.8, 0, 0, 0], [0]);
    await until('gamepad stick right and A', ([t, st]) => t === 1 && st > 0.5 && st < 1);
    await pad([0, 0, 0, 0], [6]);
    await until('gamepad left trigger brakes', ([t, st, br]) => t === 0 && st === 0 && br === 1);
    await pad([0, 0, 0, 0], []);
    await until('gamepad let go', ([t, st, br]) => t === 0 && st === 0 && br === 0);

    // The page resized: the canvas and the game's drawing follow, the pedals keep to the corner.
    await page.setViewport({width: 960, height: 540});
    const size = await waitForCanvas(page, 960, 540);
    if (size) fail(`after a resize to 960x540 the canvas is ${size}`);
    // The gas pedal and the left arrow, scaled by 0.75 from their places on a
    // 1280x720 page (the horn and the scene are there at that size).
    const resized = join(work, 'controls_resized.png');
    const pedals = ['877', '480', '49', '171', '74', '20', '60', '480', '48', '95', '190', '20'];
    await waitToSee(page, resized, pedals, 30);
    checkPng(resized, pedals);
  } finally {
    await page.close();
  }
}

// The canvas's drawing buffer and the game's GL one at the page's size; null when so.
async function waitForCanvas(page, w, h) {
  const got = () => page.evaluate(() => {
    const c = document.getElementById('canvas');
    return `${c.width}x${c.height} (drawing ${GLctx ? GLctx.drawingBufferWidth + 'x' + GLctx.drawingBufferHeight : 'none'})`;
  });
  const want = `${w}x${h} (drawing ${w}x${h})`;
  for (let i = 0; i < 40; ++i) {
    if (await got() === want) return null;
    await new Promise(ok => setTimeout(ok, 250));
  }
  return got();
}

// A phone held upright is asked to turn sideways; turned, the game fills the landscape page.
async function orientation(b) {
  const phone = page => page.setViewport({width: 412, height: 915, isMobile: true, hasTouch: true, isLandscape: false});
  const run = await open(b, base + '?ad-auto-close=1', /first frame drawn/, 120, 'orientation.log', phone);
  const {page} = run;
  try {
    const turn = () => page.evaluate(() => getComputedStyle(document.getElementById('turn')).display);
    if (await turn() === 'none') fail('a phone held upright is not asked to turn sideways');
    await page.setViewport({width: 915, height: 412, isMobile: true, hasTouch: true, isLandscape: true});
    const size = await waitForCanvas(page, 915, 412);
    if (size) fail(`turned sideways to 915x412 the canvas is ${size}`);
    if (await turn() !== 'none') fail('turned sideways, the page still asks to turn');
    console.log(`orientation: upright asks to turn; sideways the canvas is 915x412`);
  } finally {
    await page.close();
  }
}
