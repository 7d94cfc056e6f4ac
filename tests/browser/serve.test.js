// The live panel in a real browser: Debian's Chromium, headless, driven by
// Playwright (playwright-core, which downloads no browser), against a
// `gaugebench serve --port 0` of its own for each test. A pilot's clicks on
// the canvas must reach the gauges and come back as the changed picture.
//
//   GAUGEBENCH=build/default/bin/gaugebench node --test tests/browser/
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {execFileSync} = require('node:child_process');
const {bench, launch, startServer} = require('./chromium.js');

async function withLivePanel(args, body) {
  const server = await startServer(args);
  const browser = await launch({width: 1500, height: 1000});
  const problems = [];
  try {
    const page = await browser.newPage();
    page.on('pageerror', error => problems.push('page error: ' + error.message));
    page.on('console', message => {
      if (message.type() === 'error') problems.push('console: ' + message.text());
    });
    await page.goto(server.url);
    await page.waitForSelector('body[data-ready="yes"]', {timeout: 30000});
    await body(page, server);
  } finally {
    await browser.closeAndClean();
    assert.strictEqual(await server.stop(), 0, server.errors());
  }
  assert.deepStrictEqual(problems, []);
}

// Clicks the canvas where the gauge's own pixel (x, y) is, whatever the
// canvas's size on the page.
async function clickGauge(page, gauge, x, y) {
  const at = await page.evaluate(([name, gx, gy]) => {
    const canvas = document.getElementById('panel');
    const box = canvas.getBoundingClientRect();
    const scene = window.live.panel.scene;
    const g = scene.gauges.find(each => each.name === name);
    const px = g.x + (gx + 0.5) * g.width / g.faceWidth;
    const py = g.y + (gy + 0.5) * g.height / g.faceHeight;
    return {x: box.left + px * box.width / scene.width, y: box.top + py * box.height / scene.height};
  }, [gauge, x, y]);
  await page.mouse.click(at.x, at.y);
}

const lit = (page, label) => page.waitForSelector(`#lit li[data-label="${label}"]`, {timeout: 30000});
const variable = page => name => page.$eval(`td[data-key="var-${name}"]`, td => td.textContent);
const control = (page, body) => page.evaluate(b => post('control', b), body);

test('HDG lights its annunciator; the wheels dial the preselected altitude', async () => {
  await withLivePanel([], async page => {
    await clickGauge(page, 'guidepanel', 73, 64);
    await lit(page, 'HDG');
    assert.match(await page.textContent('#keys'), /guidepanel .*\(0x1010f\)/);

    const before = await variable(page)('Alt_Sel');
    for (let i = 0; i < 3; ++i) await clickGauge(page, 'levelset', 103, 25);
    await page.waitForFunction(b => {
      const td = document.querySelector('td[data-key="var-Alt_Sel"]');
      return td && td.textContent !== b;
    }, before, {timeout: 10000});
    assert.notStrictEqual(await variable(page)('Alt_Sel'), before);
  });
});

test('the decision height set and armed, the approach flown to its alert', async () => {
  await withLivePanel([], async page => {
    const dh = await page.evaluate(() => JSON.stringify(window.live.states[2][4]));
    for (let i = 0; i < 15; ++i) await clickGauge(page, 'radalt', 45, 230);
    await page.waitForFunction(d => JSON.stringify(window.live.states[2][4]) !== d, dh);
    await clickGauge(page, 'radalt', 40, 17);
    await lit(page, 'DH armed');
    // APPR, then the clock sped up down the glide slope.
    await clickGauge(page, 'guidepanel', 159, 64);
    await lit(page, 'APPR');
    await page.selectOption('#speed', '32');
    await page.waitForSelector('#lit li[data-label="DH alert"]', {timeout: 120000});
    const height = Number(await page.$eval('td[data-key="heightFt"]', td => parseFloat(td.textContent)));
    assert.ok(height < 400, `the alert came at ${height} ft above the ground`);
  });
});

test('the dimmer turns: the panel lights take its position and the picture changes', async () => {
  await withLivePanel(['--paused'], async page => {
    const ligar = await variable(page)('ligar');
    const picture = await page.evaluate(() => JSON.stringify(window.live.states[3]));
    await clickGauge(page, 'dimmer', 49, 12);
    await control(page, {action: 'step'});
    await page.waitForFunction(l =>
        document.querySelector('td[data-key="var-ligar"]').textContent !== l, ligar);
    assert.notStrictEqual(await page.evaluate(() => JSON.stringify(window.live.states[3])), picture);
  });
});

test('a saved session replays to the live trace', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gauge-serve-'));
  const liveTrace = path.join(dir, 'live.trace');
  let script;
  await withLivePanel(['--trace', liveTrace], async (page, server) => {
    await clickGauge(page, 'guidepanel', 73, 64);
    await lit(page, 'HDG');
    await page.evaluate(() => post('command', {line: 'heading-bug 330'}));
    await clickGauge(page, 'levelset', 103, 25);
    await clickGauge(page, 'dimmer', 49, 12);
    await page.waitForFunction(() => window.live.frame > 30);
    await control(page, {action: 'pause'});
    await control(page, {action: 'step'});
    script = await (await fetch(server.url + 'session.bench')).text();
  });
  const saved = path.join(dir, 'session.bench');
  fs.writeFileSync(saved, script);
  const replayTrace = path.join(dir, 'replay.trace');
  execFileSync(bench, ['run', saved, '--trace', replayTrace], {stdio: ['ignore', 'ignore', 'inherit']});
  const live = fs.readFileSync(liveTrace, 'utf8');
  assert.match(live, /> click guidepanel 73 64\n/);
  assert.match(live, /> heading-bug 330\n/);
  assert.strictEqual(fs.readFileSync(replayTrace, 'utf8'), live);
  fs.rmSync(dir, {recursive: true, force: true});
});

test('two tabs, a closed tab, a page that never reads and a flood of clicks', async () => {
  await withLivePanel([], async (page, server) => {
    const second = await page.context().newPage();
    await second.goto(server.url);
    await second.waitForSelector('body[data-ready="yes"]');
    const third = await page.context().newPage();
    await third.goto(server.url);
    await third.waitForSelector('body[data-ready="yes"]');
    await third.close();
    // A page that opens the stream of frames and never reads it.
    const net = require('node:net');
    const {port} = new URL(server.url);
    const stuck = net.connect(Number(port), '127.0.0.1');
    stuck.write('GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
    stuck.pause();

    // A click in one tab shows in the other.
    await clickGauge(page, 'guidepanel', 73, 64);
    await lit(second, 'HDG');

    // Many clicks at once: each is run or refused at once as busy.
    const statuses = await Promise.all(Array.from({length: 400}, () =>
        fetch(server.url + 'click', {method: 'POST', body: JSON.stringify({gauge: 'levelset', x: 61, y: 4})})
            .then(response => response.status)));
    assert.deepStrictEqual([...new Set(statuses)].filter(s => s !== 200 && s !== 503), []);
    assert.ok(statuses.includes(200));

    // The flight goes on in both tabs.
    const frame = await second.evaluate(() => window.live.frame);
    await second.waitForFunction(f => window.live.frame > f + 18, frame);
    const first = await page.evaluate(() => window.live.frame);
    await page.waitForFunction(f => window.live.frame > f + 18, first);
    stuck.destroy();
  });
});
