// The flight report in a real browser: Debian's Chromium, headless, driven
// by Playwright (playwright-core, which downloads no browser). The report
// of the demonstration flight must render every part, fetch nothing, and
// move the panel's picture when the scrubber moves.
//
//   GAUGEBENCH=build/default/bin/gaugebench node --test tests/browser/
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {execFileSync} = require('node:child_process');
const {root, bench, withPage} = require('./chromium.js');

// Writes the demonstration flight's report into a fresh folder.
function writeReport() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gauge-report-'));
  const report = path.join(dir, 'report.html');
  execFileSync(bench, ['run', path.join(root, 'docs/examples/approach.bench'),
                       '--trace', path.join(dir, 'approach.trace'), '--report', report,
                       '--panel', path.join(root, 'docs/examples/panel.cfg')],
               {stdio: ['ignore', 'ignore', 'inherit']});
  return {dir, report};
}

// How many pixels of a canvas are not fully transparent, and a digest of them.
function canvasInk(page, selector) {
  return page.$eval(selector, canvas => {
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let ink = 0, hash = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] !== 0) ink++;
      hash = (hash * 31 + data[i] + 7 * data[i + 1] + 13 * data[i + 2]) | 0;
    }
    return {ink, hash, width: canvas.width, height: canvas.height};
  });
}

async function scrubTo(page, frame) {
  await page.$eval('#scrubber', (input, f) => {
    input.value = String(f);
    input.dispatchEvent(new Event('input', {bubbles: true}));
  }, frame);
  await page.waitForFunction(f => document.getElementById('panel').dataset.frame === String(f), frame);
}

test('the report renders every part, fetches nothing and the scrubber moves the panel', async () => {
  const {dir, report} = writeReport();
  try {
    const {problems, requests} = await withPage(report, async page => {
      // The panel: drawn at the flight's first frame, the four gauges placed.
      const first = await canvasInk(page, '#panel');
      assert.strictEqual(first.width, 700);
      assert.ok(first.ink > 0.9 * first.width * first.height, 'the panel is drawn');

      // The summary names the captures and the alert.
      const summary = await page.textContent('#summary');
      for (const what of ['localizer captured', 'glide slope captured', 'decision-height alert']) {
        assert.match(summary, new RegExp(what), summary);
      }
      // Three plots on one time axis, each drawn by the plotting library.
      for (const id of ['plot-altitude', 'plot-deviation', 'plot-speed']) {
        const canvases = await page.$$(`#${id} canvas`);
        assert.ok(canvases.length >= 1, id + ' has its canvas');
        const legend = await page.textContent(`#${id}`);
        assert.ok(legend.length > 0, id + ' has its labels');
      }
      assert.match(await page.textContent('#plot-altitude'), /height above ground/);
      assert.match(await page.textContent('#plot-deviation'), /glide slope/);
      assert.match(await page.textContent('#plot-speed'), /vertical speed/);
      // The timeline, the plan and the profile carry ink.
      for (const id of ['#timeline', '#plan', '#profile']) {
        const {ink} = await canvasInk(page, id);
        assert.ok(ink > 1000, id + ' is drawn (' + ink + ' pixels)');
      }
      // The key events, among them the captures, and the click's sound.
      const events = await page.$$eval('#events tbody tr', rows => rows.map(r => r.textContent));
      assert.ok(events.some(e => /APPR on \(0x1010e\)/.test(e)), 'the localizer capture is listed');
      assert.ok(events.some(e => /a sound starts playing/.test(e)), 'the click is listed');
      assert.strictEqual(await page.$eval('#sound', b => b.disabled), false);

      // Moving the scrubber changes the panel's picture and moves the cursors.
      const frames = Number(await page.$eval('#scrubber', s => s.max)) + 1;
      const cursorBefore = await page.$eval('#plot-altitude .cursor', c => c.style.left);
      const seen = new Set([first.hash]);
      for (const share of [0.1, 0.6, 0.9, 0.995]) {
        await scrubTo(page, Math.floor(share * frames));
        seen.add((await canvasInk(page, '#panel')).hash);
      }
      assert.strictEqual(seen.size, 5, 'the panel looks different at each of five moments');
      assert.notStrictEqual(await page.$eval('#plot-altitude .cursor', c => c.style.left), cursorBefore);
      // Back at the start, the same picture as before.
      await scrubTo(page, 0);
      assert.strictEqual((await canvasInk(page, '#panel')).hash, first.hash);
    });
    assert.deepStrictEqual(problems, []);
    const fetched = requests.filter(url => !url.startsWith('data:') && url !== 'file://' + report);
    assert.deepStrictEqual(fetched, [], 'the report fetches nothing');
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
});
