// The browser build in Debian's headless Chromium on software WebGL 2:
//   node web/browser_test.mjs --build build/web --modules DIR --check check_png --work DIR [--bench N --desktop busway]
// Serves the build on 127.0.0.1, measures what a phone downloads, runs a
// scripted first launch (screenshots checked for a real picture and widget
// colours at their layout places), reloads and finds the profile kept in the
// browser's storage, then plays with real touches: sound starts on the first.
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
async function open(b, url, until, seconds, log) {
  const page = await b.newPage();
  writeFileSync(join(work, log), '');
  const lines = [];
  let done;
  const finished = new Promise(ok => { done = ok; });
  page.on('console', m => {
    const text = m.text();
    lines.push(text);
    appendFileSync(join(work, log), text + '\n');
    if (until.test(text)) done(text);
  });
  page.on('pageerror', e => lines.push('page error: ' + e.message));
  await page.goto(url, {waitUntil: 'load'});
  const timer = new Promise(ok => setTimeout(() => ok(null), seconds * 1000));
  const last = await Promise.race([finished, timer]);
  return {page, lines, last};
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

function checkPng(file, points) {
  const r = spawnSync(opt.check, [file, ...points], {encoding: 'utf8'});
  process.stdout.write(r.stdout + r.stderr);
  if (r.status !== 0) fail(`${file} failed its checks`);
}

const scripts = {'/test/first_launch.txt': readFileSync(join(here, 'first_launch.txt'), 'utf8'),
                 '/test/returning.txt': readFileSync(join(here, 'returning.txt'), 'utf8')};
const server = await serve(resolve(opt.build), 0, '127.0.0.1', scripts);
const base = `http://127.0.0.1:${server.address().port}/`;
const exitLine = /^busway: exit code \d+/;

try {
  if (opt.bench) await bench();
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

    // A player's touches: sound waits for the first; Play leads to the mode screen.
    const play = await open(b, base + '?ad-auto-close=0.5', /first frame drawn/, 120, 'touch.log');
    const audio = () => play.page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext) ? Module.SDL2.audioContext.state : 'none');
    const before = await audio();
    await new Promise(ok => setTimeout(ok, 9000));  // splash, menu, the interstitial closes itself
    await play.page.touchscreen.tap(640, 300);
    await new Promise(ok => setTimeout(ok, 4000));
    const after = await audio();
    console.log(`sound: ${before} before the first touch, ${after} after it`);
    if (before === 'running' || after !== 'running') fail(`sound was ${before} before the first touch and ${after} after`);
    await play.page.screenshot({path: join(work, 'touch_modes.png')});
    // City Routes' Drive button and Harbour Trucks' Get it, from the mode screen's layout.
    checkPng(join(work, 'touch_modes.png'), ['300', '470', '41', '168', '87', '12', '800', '470', '133', '77', '204', '12']);
  } finally {
    await b.close();
  }
}

async function bench() {
  const frames = Number(opt.bench);
  // The desktop's bench on Mesa's software renderer, then the same level in the browser.
  const desk = execFileSync(opt.desktop, ['--bench-frames', String(frames)], {
    encoding: 'utf8', env: {...process.env, LP_NUM_THREADS: '2', SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy'}});
  const fps = text => Number((/bench: ([\d.]+) fps/.exec(text) || [0, 0])[1]);
  const b = await browser(['--disable-frame-rate-limit', '--disable-gpu-vsync']);
  try {
    const run = await open(b, base + `?bench=${frames}`, exitLine, 600, 'bench.log');
    const web = run.lines.join('\n');
    console.log('desktop:\n' + desk.trim() + '\nbrowser:\n' + run.lines.filter(l => l.startsWith('bench:') || l.includes('first frame')).join('\n'));
    const d = fps(desk), w = fps(web);
    console.log(`bench: browser ${w} fps, desktop ${d} fps: ${(100 * w / Math.max(d, 1e-9)).toFixed(0)} % (budget 50 %)`);
    console.log(`first frame: ${firstFrameMs(run.lines)} ms after the page load (budget 3000 ms)`);
    if (!(w >= d / 2)) fail('the browser runs the level at less than half the desktop frame rate');
    if (!(firstFrameMs(run.lines) >= 0 && firstFrameMs(run.lines) <= 3000)) fail('the first frame came later than 3 s');
  } finally {
    await b.close();
  }
}
