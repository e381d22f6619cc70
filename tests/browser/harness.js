// What the browser tests and the screenshot script share: the paths they are given, a
// `lyrcorr serve` child process, a headless Chromium driven by puppeteer-core, and a PNG
// decoder to look at the pixels of a screenshot.
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const SOURCE_DIR = process.env.LYR_CORR_SOURCE_DIR || path.resolve(__dirname, '..', '..');
const WEB_MODULES = path.join(SOURCE_DIR, 'web', 'node_modules');

// The browser: $CHROMIUM, else Debian's.
function chromiumPath() {
  const candidates = [process.env.CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser'];
  for (const candidate of candidates) {
    if (!candidate) continue;
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch (e) {
      // try the next one
    }
  }
  return null;
}

function puppeteer() {
  const modulePath = path.join(WEB_MODULES, 'puppeteer-core');
  if (!fs.existsSync(modulePath)) {
    throw new Error(`${modulePath} is missing: run \`npm ci --prefix web\` (scripts/setup does)`);
  }
  return require(modulePath);
}

function lyrcorrPath() {
  const tool = process.env.LYRCORR;
  if (!tool) throw new Error('LYRCORR must name the lyrcorr executable');
  return tool;
}

function makeTempDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'lyrcorr-browser-'));
}

// Runs `lyrcorr ARGS...`; returns its stdout as a Buffer, throws with its stderr on failure.
function runTool(args, options = {}) {
  const result = childProcess.spawnSync(lyrcorrPath(), args, { maxBuffer: 64 << 20, ...options });
  if (result.error) throw result.error;
  if (result.status !== 0) {
    throw new Error(`lyrcorr ${args.join(' ')} failed (${result.status}): ${result.stderr}`);
  }
  return result.stdout;
}

// The database of the page tests (about 300 items, hostile names among them), written by the
// fixture builder shared with the API tests.
function buildFixture(dbPath) {
  const builder = process.env.LYR_WEB_FIXTURE || path.join(SOURCE_DIR, 'tests', 'tools', 'web_fixture.py');
  const python = process.env.PYTHON || 'python3';
  const result = childProcess.spawnSync(python, [builder, lyrcorrPath(), dbPath], { encoding: 'utf8' });
  if (result.error) throw result.error;
  if (result.status !== 0) throw new Error(`${builder} failed: ${result.stderr}`);
  return dbPath;
}

// Starts `lyrcorr serve DB --port 0` and resolves to {url, child, log} once it says where it
// listens.
function startServe(dbPath, timeoutMs = 20000) {
  return new Promise((resolve, reject) => {
    const child = childProcess.spawn(lyrcorrPath(), ['serve', dbPath, '--port', '0'],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    const log = [];
    let done = false;
    const timer = setTimeout(() => {
      if (done) return;
      done = true;
      child.kill('SIGKILL');
      reject(new Error(`lyrcorr serve did not say where it listens within ${timeoutMs} ms: ${out}`));
    }, timeoutMs);
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (text) => log.push(text));
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => {
      out += text;
      const m = /listening on (http:\/\/\S+?\/)(\s|$)/.exec(out);
      if (m && !done) {
        done = true;
        clearTimeout(timer);
        resolve({ url: m[1], child, log });
      }
    });
    child.on('exit', (code, signal) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      reject(new Error(`lyrcorr serve ended (${code ?? signal}) before listening: ${log.join('')}`));
    });
  });
}

function stopServe(server) {
  if (!server || server.child.exitCode !== null || server.child.signalCode !== null) {
    return Promise.resolve();
  }
  return new Promise((resolve) => {
    const timer = setTimeout(() => server.child.kill('SIGKILL'), 5000);
    server.child.once('exit', () => { clearTimeout(timer); resolve(); });
    server.child.kill('SIGTERM');
  });
}

function launchBrowser() {
  return puppeteer().launch({
    executablePath: chromiumPath(),
    headless: true,
    // Root on the test machines: Chromium's sandbox needs an unprivileged user.
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-default-apps', '--disable-extensions', '--mute-audio',
      '--font-render-hinting=none'],
    defaultViewport: { width: 1280, height: 760 },
  });
}

// ------------------------------------------------------------------ PNG

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Decodes an 8-bit, non-interlaced greyscale, RGB or RGBA PNG (what Chromium and a canvas
// write) into {width, height, channels, pixels}.
function decodePng(buffer) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (buffer.length < 8 || !buffer.subarray(0, 8).equals(signature)) throw new Error('not a PNG');
  let offset = 8;
  let header = null;
  const data = [];
  while (offset + 8 <= buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString('latin1', offset + 4, offset + 8);
    const body = buffer.subarray(offset + 8, offset + 8 + length);
    if (body.length !== length) throw new Error('PNG chunk ' + type + ' cut short');
    if (type === 'IHDR') {
      header = {
        width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8],
        colour: body[9], interlace: body[12],
      };
    } else if (type === 'IDAT') {
      data.push(body);
    } else if (type === 'IEND') {
      break;
    }
    offset += 12 + length;
  }
  if (!header) throw new Error('PNG without IHDR');
  const channelsByType = { 0: 1, 2: 3, 4: 2, 6: 4 };
  const channels = channelsByType[header.colour];
  if (header.depth !== 8 || !channels || header.interlace !== 0) {
    throw new Error(`unsupported PNG: depth ${header.depth}, colour type ${header.colour}, interlace ${header.interlace}`);
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = header.width * channels;
  if (raw.length < (stride + 1) * header.height) throw new Error('PNG image data cut short');
  const pixels = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = y * stride;
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? pixels[out + x - channels] : 0;
      const b = y > 0 ? pixels[out - stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[out - stride + x - channels] : 0;
      let value = line[x];
      switch (filter) {
        case 0: break;
        case 1: value += a; break;
        case 2: value += b; break;
        case 3: value += (a + b) >> 1; break;
        case 4: value += paeth(a, b, c); break;
        default: throw new Error('bad PNG filter ' + filter);
      }
      pixels[out + x] = value & 0xff;
    }
  }
  return { width: header.width, height: header.height, channels, pixels };
}

// How many distinct colours an image has, and the share of its commonest one.
function colourStats(image) {
  const counts = new Map();
  const n = image.width * image.height;
  for (let i = 0; i < n; ++i) {
    let key = 0;
    for (let c = 0; c < Math.min(3, image.channels); ++c) key = key * 256 + image.pixels[i * image.channels + c];
    counts.set(key, (counts.get(key) || 0) + 1);
  }
  let top = 0;
  for (const count of counts.values()) top = Math.max(top, count);
  return { colours: counts.size, commonest: n ? top / n : 1 };
}

module.exports = {
  SOURCE_DIR, chromiumPath, puppeteer, lyrcorrPath, makeTempDir, runTool, buildFixture,
  startServe, stopServe, launchBrowser, decodePng, colourStats,
};
