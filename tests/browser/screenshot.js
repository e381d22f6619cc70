// Takes the screenshot of the lineage browser shown in the README:
//   LYRCORR=build/bin/lyrcorr node tests/browser/screenshot.js build/demo.lcdb doc/lyrcorr-serve.png
// It serves DB with `lyrcorr serve`, opens the page at ITEM (default: the synthesised sum net,
// two hops each way), clicks nodes to expand them (default: the routed net, then the placed one,
// whose properties the side panel then shows), and writes the PNG.
'use strict';

const fs = require('node:fs');
const harness = require('./harness');

async function main() {
  const [db, out, item = '/synth/top/sum', depth = '2', ...given] = process.argv.slice(2);
  const clicks = given.length ? given : ['/route/top/sum_r', '/place/top/sum'];
  if (!db || !out) {
    console.error('usage: LYRCORR=build/bin/lyrcorr node tests/browser/screenshot.js DB OUT.png [ITEM [DEPTH [CLICK...]]]');
    process.exit(2);
  }
  if (!harness.chromiumPath()) throw new Error('chromium is not installed');
  const server = await harness.startServe(db);
  const browser = await harness.launchBrowser();
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 720, deviceScaleFactor: 1 });
    await page.goto(server.url + '#item=' + encodeURIComponent(item) + '&depth=' + depth);
    await page.waitForFunction((name) => window.lyrViewer && document.body.dataset.busy === '0' &&
      document.getElementById('item-name').textContent === name, { timeout: 20000 }, item);
    for (const expand of clicks) {
      const where = await page.evaluate((id) => {
        const node = window.lyrViewer.cy.getElementById(id);
        if (node.empty()) return null;
        const p = node.renderedPosition();
        const box = document.getElementById('graph').getBoundingClientRect();
        return { x: box.left + p.x, y: box.top + p.y };
      }, expand);
      if (!where) throw new Error(expand + ' is not in the graph');
      {
        await page.mouse.click(where.x, where.y);
        await page.waitForFunction((name) => document.body.dataset.busy === '0' &&
          document.getElementById('item-name').textContent === name, { timeout: 20000 }, expand);
      }
    }
    // Notes of the page go by themselves after a few seconds.
    await page.waitForFunction(() => document.getElementById('status').hidden, { timeout: 20000 });
    const png = Buffer.from(await page.screenshot({ type: 'png' }));
    const stats = harness.colourStats(harness.decodePng(png));
    if (stats.colours < 8) throw new Error('the screenshot is blank');
    fs.writeFileSync(out, png);
    console.log(`wrote ${out} (${png.length} bytes)`);
  } finally {
    await browser.close();
    await harness.stopServe(server);
  }
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
