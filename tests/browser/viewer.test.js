// The lineage browser driven as a person would, in headless Chromium: served live by
// `lyrcorr serve`, and as the self-contained file of `lyrcorr export --format html` opened from
// file:// with the network off. The expected graphs come from `lyrcorr lineage --json`.
'use strict';

const harness = require('./harness');

if (!harness.chromiumPath()) {
  console.log('SKIP: chromium is not installed (scripts/setup installs Debian\'s chromium); ' +
    'the browser tests did not run');
  process.exit(77);
}

const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const CHAIN = '/synth/top/blk0/n07';        // rtl -> synth -> place (implicit) -> route
const PLACED = '/place/top/blk0/n07';
const ROUTED = '/route/top/blk0/n07_r';
const IMG = '<img src=x onerror=alert(1)>';
const HOSTILE = '/synth/top/hostile/' + IMG;
const HOSTILE_SOURCE = '/rtl/top/hostile/' + IMG;
const HOSTILE_CONTAINER_ITEM = '/rtl/<b>bold</b>/x';

let tmp;
let db;
let browser;

before(async () => {
  tmp = harness.makeTempDir();
  db = harness.buildFixture(path.join(tmp, 'web.lcdb'));
  browser = await harness.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

// The names `lyrcorr lineage` gives for ITEM at DEPTH (both ways), the oracle of the views.
function lineageNames(item, depth, direction = 'both') {
  const answer = JSON.parse(harness.runTool(['lineage', db, item, '--' + direction, '--depth', String(depth), '--json']));
  return answer.nodes.map((node) => node.name).sort();
}

function hashOf(item, extra = '') {
  return '#item=' + encodeURIComponent(item) + extra;
}

// A fresh tab that records console errors and warnings, script errors, dialogs and every
// request that leaves `allowed`; alert/confirm/prompt count their calls in window.__lyrRan.
async function openTab(allowed) {
  const page = await browser.newPage();
  const seen = { problems: [], dialogs: [], blocked: [] };
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warn' || message.type() === 'warning') {
      seen.problems.push(`${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => seen.problems.push('page error: ' + error.message));
  page.on('dialog', (dialog) => {
    seen.dialogs.push(dialog.message());
    dialog.dismiss().catch(() => {});
  });
  await page.evaluateOnNewDocument(() => {
    window.__lyrRan = 0;
    for (const name of ['alert', 'confirm', 'prompt']) {
      const original = window[name];
      window[name] = function (...args) {
        window.__lyrRan += 1;
        return original.apply(this, args);
      };
    }
  });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (allowed(request.url())) {
      request.continue();
    } else {
      seen.blocked.push(request.url());
      request.abort();
    }
  });
  return { page, seen };
}

async function waitFor(page, predicate, arg, what) {
  try {
    await page.waitForFunction(predicate, { timeout: 15000, polling: 50 }, arg);
  } catch (error) {
    const view = await page.evaluate(() => ({
      nodes: window.lyrViewer && window.lyrViewer.cy ? window.lyrViewer.cy.nodes().map((n) => n.id()) : null,
      status: document.getElementById('status').textContent,
      hash: location.hash,
      busy: document.body.dataset.busy,
    })).catch(() => null);
    throw new Error(`${what}: ${error.message}; the page shows ${JSON.stringify(view)}`);
  }
}

function graphNames(page) {
  return page.evaluate(() => window.lyrViewer.cy.nodes().map((node) => node.id()).sort());
}

// Opens URL and waits until the graph starts at `start` and the page is idle.
async function openView(page, url, start) {
  await page.goto('about:blank');
  await page.goto(url);
  await waitFor(page, (name) => window.lyrViewer && document.body.dataset.busy === '0' &&
      window.lyrViewer.state.start === name && window.lyrViewer.cy.getElementById(name).nonempty() &&
      document.getElementById('item-name').textContent === name,
  start, `the view of ${start}`);
}

async function waitForNames(page, names, what) {
  await waitFor(page, (wanted) => document.body.dataset.busy === '0' &&
      JSON.stringify(window.lyrViewer.cy.nodes().map((n) => n.id()).sort()) === JSON.stringify(wanted),
  names, what);
}

async function clickNode(page, name) {
  const where = await page.evaluate((id) => {
    const node = window.lyrViewer.cy.getElementById(id);
    if (node.empty()) return null;
    const p = node.renderedPosition();
    const box = document.getElementById('graph').getBoundingClientRect();
    return { x: box.left + p.x, y: box.top + p.y };
  }, name);
  assert.ok(where, `${name} is in the graph`);
  await page.mouse.click(where.x, where.y);
}

async function panel(page) {
  return page.evaluate(() => ({
    name: document.getElementById('item-name').textContent,
    container: document.getElementById('item-container').textContent,
    properties: Array.from(document.querySelectorAll('#properties tr')).map((row) =>
      Array.from(row.cells).map((cell) => cell.textContent)),
    up: Array.from(document.querySelectorAll('#up-list a, #up-list .outside')).map((a) => a.textContent),
    down: Array.from(document.querySelectorAll('#down-list a, #down-list .outside')).map((a) => a.textContent),
  }));
}

// Nothing injected: no element a name could have made, no script ran, no dialog, no request
// beyond the allowed ones, no console error.
async function assertClean(page, seen) {
  const dom = await page.evaluate(() => ({
    ran: window.__lyrRan,
    images: document.querySelectorAll('img, svg, iframe, object, embed').length,
    markup: document.querySelectorAll('#panel b, #panel i, #panel u, #suggestions b, #status b').length,
    scripts: document.scripts.length,
  }));
  assert.equal(dom.ran, 0, 'no alert, confirm or prompt ran');
  assert.equal(dom.images, 0, 'no image or frame element in the page');
  assert.equal(dom.markup, 0, 'no markup made from a name');
  assert.equal(dom.scripts, 3, 'only the page\'s own script elements');
  assert.deepEqual(seen.dialogs, [], 'no dialog opened');
  assert.deepEqual(seen.blocked, [], 'no request left the allowed origin');
  assert.deepEqual(seen.problems, [], 'no console error or warning');
}

function assertNotBlank(png, what) {
  const image = harness.decodePng(png);
  assert.ok(image.width > 100 && image.height > 50, `${what} has a size (${image.width}x${image.height})`);
  const stats = harness.colourStats(image);
  assert.ok(stats.colours > 8, `${what} is not one colour (${stats.colours} colours)`);
  assert.ok(stats.commonest < 0.995, `${what} is not nearly blank (commonest colour ${stats.commonest})`);
}

async function downloadsTo(page, dir) {
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
}

async function waitForFile(dir, suffix) {
  const deadline = Date.now() + 15000;
  for (;;) {
    const found = fs.readdirSync(dir).filter((f) => f.endsWith(suffix));
    if (found.length) {
      const file = path.join(dir, found[0]);
      const size = fs.statSync(file).size;
      await new Promise((resolve) => setTimeout(resolve, 200));
      if (size > 0 && fs.statSync(file).size === size) return fs.readFileSync(file);
    }
    if (Date.now() > deadline) throw new Error(`no *${suffix} downloaded into ${dir}: ${fs.readdirSync(dir)}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The checks both ways of running the page pass. `site` has: url(hash), allowed(url), and
// `hostileUrl`, the URL whose view starts at HOSTILE.
function viewerChecks(site) {
  test('loads at the item of the URL, one hop each way, with no console error', async () => {
    const { page, seen } = await openTab(site.allowed);
    await openView(page, site.url(hashOf(CHAIN, '&depth=1')), CHAIN);
    assert.deepEqual(await graphNames(page), lineageNames(CHAIN, 1));
    const look = await page.evaluate(() => {
      const cy = window.lyrViewer.cy;
      return {
        start: cy.nodes('[?start]').map((n) => n.id()),
        explicit: cy.edges('[kind = "explicit"]').map((e) => e.style('line-style')),
        implicit: cy.edges('[kind = "implicit"]').map((e) => e.style('line-style')),
        legend: document.getElementById('legend').textContent.replace(/\s+/g, ' ').trim(),
      };
    });
    assert.deepEqual(look.start, [CHAIN]);
    assert.deepEqual(look.explicit, ['solid'], 'rtl -> synth is one explicit edge, drawn solid');
    assert.deepEqual(look.implicit, ['dashed'], 'synth -> place is one implicit edge, drawn dashed');
    assert.match(look.legend, /explicit.*implicit/);
    const shot = await page.screenshot({ type: 'png' });
    assertNotBlank(Buffer.from(shot), 'the screenshot');
    if (process.env.LYR_BROWSER_SHOTS) {
      fs.writeFileSync(path.join(process.env.LYR_BROWSER_SHOTS, site.name + '.png'), shot);
    }
    await assertClean(page, seen);
    await page.close();
  });

  test('a search suggests matching items and opens the one chosen', async () => {
    const { page, seen } = await openTab(site.allowed);
    await openView(page, site.url(hashOf(CHAIN, '&depth=1')), CHAIN);
    await page.type('#search', 'n07_r');
    await waitFor(page, (name) => Array.from(document.querySelectorAll('#suggestions li'))
      .some((li) => li.textContent === name), ROUTED, 'the suggestion of ' + ROUTED);
    const suggested = await page.$$eval('#suggestions li[role=option]', (lis) => lis.map((li) => li.textContent));
    assert.ok(suggested.every((name) => name.includes('n07_r')), `only matching names: ${suggested}`);
    await page.keyboard.press('Enter');
    await waitFor(page, (name) => window.lyrViewer.state.start === name && document.body.dataset.busy === '0' &&
        document.getElementById('item-name').textContent === name, ROUTED, 'the view of the chosen item');
    const hash = await page.evaluate(() => location.hash);
    assert.equal(hash.split('&')[0], '#item=' + encodeURIComponent(ROUTED), 'the URL names the item');
    await waitForNames(page, lineageNames(ROUTED, 1), 'the lineage of the chosen item');
    // The arrow keys choose among the suggestions.
    await page.click('#search', { clickCount: 3 });
    await page.type('#search', 'blk0/n07');
    await waitFor(page, () => document.querySelectorAll('#suggestions li[role=option]').length >= 2 &&
        !document.getElementById('suggestions').hidden, null, 'several suggestions');
    const second = await page.$$eval('#suggestions li[role=option]', (lis) => lis[1].textContent);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await waitFor(page, (name) => window.lyrViewer.state.start === name && document.body.dataset.busy === '0' &&
        document.getElementById('item-name').textContent === name, second, 'the second suggestion');
    // A search that matches nothing says so.
    await page.click('#search', { clickCount: 3 });
    await page.type('#search', 'no_such_net_anywhere');
    await waitFor(page, () => /No item matches/.test(document.getElementById('suggestions').textContent),
      null, 'the empty answer');
    await assertClean(page, seen);
    await page.close();
  });

  test('clicking a node adds its neighbours and shows it in the side panel', async () => {
    const { page, seen } = await openTab(site.allowed);
    await openView(page, site.url(hashOf(CHAIN, '&depth=1')), CHAIN);
    const before = await graphNames(page);
    await clickNode(page, PLACED);
    const wanted = Array.from(new Set(before.concat(lineageNames(PLACED, 1)))).sort();
    assert.ok(wanted.length > before.length, 'the placed net has a neighbour not yet shown');
    await waitForNames(page, wanted, 'the neighbours of ' + PLACED);
    await waitFor(page, (name) => document.getElementById('item-name').textContent === name, PLACED, 'the panel');
    const shown = await panel(page);
    assert.equal(shown.container, '/place/top/blk0/');
    assert.deepEqual(shown.properties, [['index', '7']]);
    assert.deepEqual(shown.up, [CHAIN]);
    assert.deepEqual(shown.down, [ROUTED]);
    // The start item stays where the URL says, until "Start here".
    assert.equal(await page.evaluate(() => window.lyrViewer.state.start), CHAIN);
    await page.click('#center');
    await waitForNames(page, lineageNames(PLACED, 1), 'the view started at ' + PLACED);
    assert.equal(await page.evaluate(() => window.lyrViewer.state.start), PLACED);
    assert.equal((await page.evaluate(() => location.hash)).split('&')[0], '#item=' + encodeURIComponent(PLACED));
    await assertClean(page, seen);
    await page.close();
  });

  test('the depth selector changes the nodes shown, and the URL keeps it', async () => {
    const { page, seen } = await openTab(site.allowed);
    await openView(page, site.url(hashOf(CHAIN, '&depth=1')), CHAIN);
    const one = lineageNames(CHAIN, 1);
    const two = lineageNames(CHAIN, 2);
    assert.ok(two.length > one.length, 'the fixture grows with the depth');
    await page.select('#depth', '2');
    await waitForNames(page, two, 'the lineage at depth 2');
    // The URL restores the same view when opened afresh.
    await openView(page, page.url(), CHAIN);
    assert.deepEqual(await graphNames(page), two);
    await page.select('#depth', '1');
    await waitForNames(page, one, 'the lineage at depth 1 again');
    // The direction selector likewise.
    await page.select('#direction', 'up');
    await waitForNames(page, lineageNames(CHAIN, 1, 'up'), 'the upstream lineage');
    await page.select('#direction', 'down');
    await waitForNames(page, lineageNames(CHAIN, 1, 'down'), 'the downstream lineage');
    await page.select('#direction', 'both');
    await waitForNames(page, one, 'both ways again');
    // The URL alone restores a view: another item by a hash change.
    await page.evaluate((hash) => { location.hash = hash; }, hashOf(PLACED, '&depth=2'));
    await waitForNames(page, lineageNames(PLACED, 2), 'the view of a hash change');
    assert.equal(await page.$eval('#depth', (select) => select.value), '2');
    await assertClean(page, seen);
    await page.close();
  });

  test('the container tree is browsed from the side panel', async () => {
    const { page, seen } = await openTab(site.allowed);
    await openView(page, site.url(hashOf(CHAIN, '&depth=1')), CHAIN);
    const listed = () => page.$$eval('#browse-list a', (links) => links.map((a) => a.textContent));
    await page.click('#item-container');
    await waitFor(page, (name) => document.body.dataset.busy === '0' &&
        Array.from(document.querySelectorAll('#browse-list a')).some((a) => a.textContent === name),
    CHAIN, 'the items of the container');
    assert.equal(await page.$eval('#browse-where', (where) => where.textContent), '/synth/top/blk0/');
    assert.ok((await listed()).every((name) => name.startsWith('/synth/top/blk0/')));
    await page.click('#browse-up');
    await waitFor(page, () => document.body.dataset.busy === '0' &&
        document.getElementById('browse-where').textContent === '/synth/top/', null, 'the parent');
    assert.ok((await listed()).includes('/synth/top/blk0/'));
    // Up to the top, down into another stage, and an item of the list starts the graph there.
    const follow = async (text, selector = '#browse-list a') => {
      const links = await page.$$(selector);
      for (const link of links) {
        if (await link.evaluate((a) => a.textContent) === text) {
          await link.click();
          return;
        }
      }
      assert.fail(`no link ${text} in ${await listed()}`);
    };
    for (const where of ['/synth/', '/']) {
      await page.click('#browse-up');
      await waitFor(page, (w) => document.body.dataset.busy === '0' &&
          document.getElementById('browse-where').textContent === w, where, 'the parent ' + where);
    }
    assert.equal(await page.$eval('#browse-up', (up) => up.hidden), true, 'no parent above the top');
    const source = '/rtl/top/blk0/n07';
    for (const container of ['/rtl/', '/rtl/top/', '/rtl/top/blk0/']) {
      await follow(container);
      await waitFor(page, (w) => document.body.dataset.busy === '0' &&
          document.getElementById('browse-where').textContent === w, container, 'the container ' + container);
    }
    await follow(source);
    await waitFor(page, (name) => document.body.dataset.busy === '0' && window.lyrViewer.state.start === name &&
        document.getElementById('item-name').textContent === name, source, 'the view of the item chosen');
    await assertClean(page, seen);
    await page.close();
  });

  test('the layout runs left to right without overlaps, by dagre and by columns when large', async () => {
    for (const limit of [undefined, 2]) {
      const { page, seen } = await openTab(site.allowed);
      // A lowered limit stands in for a graph of thousands of nodes.
      if (limit !== undefined) await page.evaluateOnNewDocument((n) => { window.lyrDagreLimit = n; }, limit);
      await openView(page, site.url(hashOf(CHAIN, '&depth=2')), CHAIN);
      await clickNode(page, ROUTED);
      await waitForNames(page, Array.from(new Set(lineageNames(CHAIN, 2).concat(lineageNames(ROUTED, 1)))).sort(),
        'the expanded graph');
      const geometry = await page.evaluate(() => {
        const cy = window.lyrViewer.cy;
        return {
          edges: cy.edges().map((e) => [e.source().position('x'), e.target().position('x')]),
          boxes: cy.nodes().map((n) => { const b = n.boundingBox({ includeLabels: false }); return [b.x1, b.y1, b.x2, b.y2]; }),
          extent: cy.extent(),
        };
      });
      for (const [from, to] of geometry.edges) assert.ok(from < to, `an edge goes left to right (${from} -> ${to})`);
      geometry.boxes.forEach((a, i) => geometry.boxes.slice(i + 1).forEach((b) => {
        const apart = a[2] <= b[0] || b[2] <= a[0] || a[3] <= b[1] || b[3] <= a[1];
        assert.ok(apart, `boxes ${a} and ${b} do not overlap`);
      }));
      const e = geometry.extent;
      geometry.boxes.forEach((b) => assert.ok(b[0] >= e.x1 && b[2] <= e.x2 && b[1] >= e.y1 && b[3] <= e.y2,
        `box ${b} is in view ${JSON.stringify(e)}`));
      await assertClean(page, seen);
      await page.close();
    }
  });

  test('the node budget reached is said plainly', async () => {
    const { page, seen } = await openTab(site.allowed);
    await openView(page, site.url(hashOf(CHAIN, '&depth=2&budget=2')), CHAIN);
    assert.equal((await graphNames(page)).length, 2);
    const status = await page.$eval('#status', (s) => ({ hidden: s.hidden, text: s.textContent }));
    assert.equal(status.hidden, false);
    assert.match(status.text, /Node budget reached/);
    await assertClean(page, seen);
    await page.close();
  });

  test('hostile names and properties are shown as text and run nothing', async () => {
    const { page, seen } = await openTab(site.allowed);
    await openView(page, site.hostileUrl, HOSTILE);
    const names = await graphNames(page);
    assert.ok(names.includes(HOSTILE_SOURCE) && names.includes(HOSTILE_CONTAINER_ITEM), `${names}`);
    const labels = await page.evaluate(() => window.lyrViewer.cy.nodes().map((n) => n.data('label')));
    assert.ok(labels.some((label) => label.startsWith(IMG + '\n')), 'the label is the name itself');
    const shown = await panel(page);
    assert.equal(shown.name, HOSTILE);
    assert.ok(shown.up.includes(HOSTILE_CONTAINER_ITEM), `${shown.up}`);
    await clickNode(page, HOSTILE_SOURCE);
    await waitFor(page, (name) => document.getElementById('item-name').textContent === name &&
        document.body.dataset.busy === '0', HOSTILE_SOURCE, 'the panel of the hostile source');
    const properties = (await panel(page)).properties;
    assert.deepEqual(properties.find((row) => row[0] === 'note'), ['note', '<script>alert(3)</script>']);
    assert.deepEqual(properties.find((row) => row[0] === '<i>key</i>'), ['<i>key</i>', '"quoted" & \'single\'']);
    // A name holding a "/" (its container is called "<b>bold</b>") is found as well.
    await clickNode(page, HOSTILE_CONTAINER_ITEM);
    await waitFor(page, (name) => document.getElementById('item-name').textContent === name &&
        document.body.dataset.busy === '0', HOSTILE_CONTAINER_ITEM, 'the panel of the item in the markup container');
    assert.equal((await panel(page)).container, '/rtl/<b>bold</b>/');
    // The suggestions show names as they are.
    await page.type('#search', 'onerror');
    await waitFor(page, (name) => Array.from(document.querySelectorAll('#suggestions li'))
      .some((li) => li.textContent === name), HOSTILE, 'the hostile suggestion');
    // The SVG of this view holds the names as text too.
    const svg = await page.evaluate(() => {
      const doc = new DOMParser().parseFromString(window.lyrViewer.toSvg(), 'image/svg+xml');
      return { error: doc.querySelector('parsererror') !== null,
        texts: Array.from(doc.querySelectorAll('g.node title')).map((t) => t.textContent),
        injected: doc.querySelectorAll('img, script, b').length };
    });
    assert.equal(svg.error, false, 'the SVG is well-formed');
    assert.ok(svg.texts.includes(HOSTILE), 'the SVG names the hostile item as text');
    assert.equal(svg.injected, 0);
    await new Promise((resolve) => setTimeout(resolve, 300));  // an injected onerror would fire by now
    await assertClean(page, seen);
    await page.close();
  });

  test('the page runs only its own scripts: an event handler that got in is refused', async () => {
    const { page, seen } = await openTab(site.allowed);
    await openView(page, site.url(hashOf(CHAIN, '&depth=1')), CHAIN);
    await page.evaluate(() => {
      const box = document.createElement('div');
      box.innerHTML = '<img src="data:," onerror="window.__lyrRan = 99"><svg onload="window.__lyrRan = 98"></svg>';
      document.body.appendChild(box);
    });
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await page.evaluate(() => window.__lyrRan), 0);
    assert.ok(seen.problems.some((p) => /Content Security Policy/i.test(p)), `${seen.problems}`);
    await page.close();
  });

  test('the view is exported as SVG and PNG', async () => {
    const { page, seen } = await openTab(site.allowed);
    const dir = fs.mkdtempSync(path.join(tmp, 'downloads-'));
    await downloadsTo(page, dir);
    await openView(page, site.url(hashOf(CHAIN, '&depth=1')), CHAIN);
    const counts = await page.evaluate(() => ({
      nodes: window.lyrViewer.cy.nodes().length,
      implicit: window.lyrViewer.cy.edges('[kind = "implicit"]').length,
      edges: window.lyrViewer.cy.edges().length,
    }));
    await page.click('#export-svg');
    const svgText = (await waitForFile(dir, '.svg')).toString('utf8');
    const svg = await page.evaluate((text) => {
      const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
      return { error: doc.querySelector('parsererror') !== null, root: doc.documentElement.localName,
        nodes: doc.querySelectorAll('g.node').length, lines: doc.querySelectorAll('line').length,
        dashed: doc.querySelectorAll('line[stroke-dasharray]').length,
        titles: Array.from(doc.querySelectorAll('g.node title')).map((t) => t.textContent) };
    }, svgText);
    assert.equal(svg.error, false);
    assert.equal(svg.root, 'svg');
    assert.equal(svg.nodes, counts.nodes);
    assert.equal(svg.lines, counts.edges);
    assert.equal(svg.dashed, counts.implicit);
    assert.deepEqual(svg.titles.sort(), lineageNames(CHAIN, 1));
    await page.click('#export-png');
    assertNotBlank(await waitForFile(dir, '.png'), 'the exported PNG');
    await assertClean(page, seen);
    await page.close();
  });
}

describe('served by lyrcorr serve', () => {
  let server;
  const site = { name: 'served' };
  before(async () => {
    server = await harness.startServe(db);
    const origin = new URL(server.url).origin;
    site.url = (hash) => server.url + hash;
    site.allowed = (url) => url.startsWith(origin + '/') || url.startsWith('data:') || url.startsWith('blob:');
    site.hostileUrl = server.url + hashOf(HOSTILE, '&dir=up');
  });
  after(async () => {
    await harness.stopServe(server);
  });
  viewerChecks(site);

  test('the served page is the built page: one file, one data element, nothing from outside', async () => {
    const served = await (await fetch(site.url(''))).text();
    if (process.env.LYR_VIEWER_HTML) {
      assert.equal(served, fs.readFileSync(process.env.LYR_VIEWER_HTML, 'utf8'), 'the embedded page is up to date');
    }
    assert.equal(served.split('<script id="lyr-data" type="application/json">null</script>').length, 2);
    // Inlined code cannot close its element early: as many closings as openings.
    assert.equal((served.match(/<script\b/gi) || []).length, 3);
    assert.equal((served.match(/<\/script/gi) || []).length, 3);
    assert.doesNotMatch(served, /<(script|link|img|iframe)[^>]+(src|href)=["']?(https?:)?\/\//i);
  });

  test('the page is not sent brotli-compressed (the library takes seconds for it)', async () => {
    const { page } = await openTab(site.allowed);
    const response = await page.goto(site.url(''));
    assert.equal(response.status(), 200);
    assert.ok(['gzip', undefined].includes(response.headers()['content-encoding']),
      `content-encoding ${response.headers()['content-encoding']}`);
    await page.close();
  });

  test('a name with bytes that are not UTF-8 opens as the answers spell it', async () => {
    const { page, seen } = await openTab(site.allowed);
    const name = '/synth/top/hostile/bad\u00ff\u00fename';
    await openView(page, site.url(hashOf(name, '&depth=1')), name);
    assert.deepEqual(await graphNames(page), lineageNames('/synth/top/hostile/bad\\xff\\xfename', 1));
    await assertClean(page, seen);
    await page.close();
  });

  test('an unknown item in the URL is said plainly', async () => {
    const { page } = await openTab(site.allowed);
    await page.goto(site.url(hashOf('/rtl/top/no_such_net')));
    await waitFor(page, () => document.body.dataset.busy === '0' &&
        /no_such_net/.test(document.getElementById('status').textContent), null, 'the error');
    assert.equal(await page.evaluate(() => window.lyrViewer.cy.nodes().length), 0);
    assert.equal(await page.$eval('#status', (s) => s.className), 'error');
    await page.close();
  });
});

describe('exported by lyrcorr export --format html, opened from file:// offline', () => {
  const site = { name: 'exported' };
  before(async () => {
    const chain = path.join(tmp, 'chain.html');
    const hostile = path.join(tmp, 'hostile.html');
    fs.writeFileSync(chain, harness.runTool(['export', db, CHAIN, '--format', 'html', '--depth', '3']));
    fs.writeFileSync(hostile, harness.runTool(['export', db, HOSTILE, '--format', 'html', '--depth', '2', '--up']));
    const chainUrl = 'file://' + chain;
    site.url = (hash) => chainUrl + hash;
    site.allowed = (url) => url.startsWith('file:') || url.startsWith('data:') || url.startsWith('blob:');
    site.hostileUrl = 'file://' + hostile;
    site.chainFile = chain;
  });
  viewerChecks(site);

  test('a pattern matches in the file as lyrcorr find matches in the database', async () => {
    const { page, seen } = await openTab(site.allowed);
    await openView(page, site.url(''), CHAIN);
    const find = (pattern) => JSON.parse(harness.runTool(['find', db, pattern, '--limit', '100000', '--json'])).items;
    const everything = find('/**');
    assert.ok(everything.length > 300, `${everything.length} items`);
    const patterns = ['/**/n07*', '/*/top/blk?/n0[0-3]', '/**/blk[!0]/*', '/rtl/**', '/**/*_r',
      '/*/top/hostile/*', '/**/n1[5-9]', '/rtl/top/blk0/n0\\7', '/**/*[<]*', '/**/say*',
      '/**/*\\**', '/**/n[]0]?', '/**/top/**/n2?', '/route/**/*'];
    for (const pattern of patterns) {
      const matched = await page.evaluate((p, names) => {
        const re = window.lyrViewer.compilePattern(p);
        return names.filter((name) => re.test(name));
      }, pattern, everything);
      assert.deepEqual(matched, find(pattern), `pattern ${pattern}`);
    }
    // Typed text is looked for inside the last name.
    assert.equal(await page.evaluate(() => window.lyrViewer.searchPattern('a*b')), '/**/*a\\*b*');
    await assertClean(page, seen);
    await page.close();
  });

  test('runs from the embedded data only: offline, without a request', async () => {
    const { page, seen } = await openTab(site.allowed);
    await page.setOfflineMode(true);
    await openView(page, site.url(''), CHAIN);
    // The whole exported subgraph at first; what it left out cannot be reached.
    assert.deepEqual(await graphNames(page), lineageNames(CHAIN, 3));
    assert.equal(await page.evaluate(() => window.lyrViewer.mode()), 'static');
    await page.type('#search', 'blk1');
    await waitFor(page, () => /No item matches/.test(document.getElementById('suggestions').textContent),
      null, 'a search outside the file');
    const html = fs.readFileSync(site.chainFile, 'utf8');
    assert.doesNotMatch(html, /<(script|link|img|iframe)[^>]+(src|href)=["']?https?:/i, 'no external resource');
    await assertClean(page, seen);
    await page.close();
  });
});
