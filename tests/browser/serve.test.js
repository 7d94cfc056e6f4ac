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

async function withLivePanel(args, body, chromiumArgs = []) {
  const server = await startServer(args);
  const browser = await launch({width: 1500, height: 1000}, chromiumArgs);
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
    stuck.write(`GET /events HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`);
    stuck.pause();

    // A click in one tab shows in the other.
    await clickGauge(page, 'guidepanel', 73, 64);
    await lit(second, 'HDG');

    // Many clicks at once: each is run or refused at once as busy (past
    // the server's connections, a connection may be closed: 'closed').
    const statuses = await Promise.all(Array.from({length: 400}, () =>
        fetch(server.url + 'click', {method: 'POST', headers: {'Content-Type': 'application/json'},
                                     body: JSON.stringify({gauge: 'levelset', x: 61, y: 4})})
            .then(response => response.status, () => 'closed')));
    assert.deepStrictEqual([...new Set(statuses)].filter(s => s !== 200 && s !== 503 && s !== 'closed'), []);
    assert.ok(statuses.includes(200));

    // The flight goes on in both tabs.
    const frame = await second.evaluate(() => window.live.frame);
    await second.waitForFunction(f => window.live.frame > f + 18, frame);
    const first = await page.evaluate(() => window.live.frame);
    await page.waitForFunction(f => window.live.frame > f + 18, first);
    stuck.destroy();
  });
});

// Another site's page (evil.example, which Chromium is told is this
// machine) tries what any page can: a form's post, a no-cors fetch, and the
// panel's own address by its name (DNS rebinding). None of it reaches the
// session; the panel's own page, open beside it, goes on as before.
test('another site cannot drive the panel; the panel\'s own page can', async () => {
  const http = require('node:http');
  let target = '';
  const foreign = http.createServer((request, response) => {
    response.setHeader('Content-Type', 'text/html; charset=utf-8');
    response.end(`<!DOCTYPE html><title>another site</title>
<form id="form" method="POST" action="${target}command" enctype="text/plain">
<input name='{"line": "heading-bug 123", "x": "' value='"}'></form>
<script>
// A no-cors fetch is sent; what comes back is kept from this page
// (Cross-Origin-Resource-Policy), so it may end as a failed fetch.
window.tried = Promise.allSettled([
  fetch('${target}command', {method: 'POST', mode: 'no-cors', body: JSON.stringify({line: 'wind 90 40'})}),
  fetch('${target}control', {method: 'POST', mode: 'no-cors',
                             headers: {'Content-Type': 'text/plain'}, body: '{"action": "pause"}'}),
]).then(() => 'sent');
</script>`);
  });
  await new Promise(resolve => foreign.listen(0, '127.0.0.1', resolve));
  const foreignPort = foreign.address().port;
  try {
    await withLivePanel([], async (page, server) => {
      target = server.url;
      const servePort = new URL(server.url).port;
      const evil = await page.context().newPage();
      const asked = [];
      evil.on('request', request => asked.push(request.method() + ' ' + request.url()));
      await evil.goto(`http://evil.example:${foreignPort}/`);
      assert.strictEqual(await evil.evaluate(() => window.tried), 'sent');
      assert.ok(asked.includes(`POST ${target}command`) && asked.includes(`POST ${target}control`), asked);
      await Promise.all([evil.waitForURL(target + 'command'),
                         evil.evaluate(() => document.getElementById('form').submit())]);
      assert.match(await evil.textContent('body'), /a page of another site \(Origin http:\/\/evil\.example:\d+\)/);
      // The panel's own address, by the other site's name.
      const rebound = await evil.goto(`http://evil.example:${servePort}/state`);
      assert.strictEqual(rebound.status(), 403);

      // Nothing of it ran; the panel's own page still drives the session.
      await clickGauge(page, 'guidepanel', 73, 64);
      await lit(page, 'HDG');
      const saved = await page.evaluate(async () => (await fetch('session.bench')).text());
      assert.doesNotMatch(saved, /heading-bug 123|wind 90 40/);
      assert.match(saved, /click guidepanel 73 64\n/);
      assert.strictEqual(await page.evaluate(() => window.live.frame > 0 && !document.querySelector(
          '#pause[data-paused="yes"]')), true);
    }, ['--host-resolver-rules=MAP evil.example 127.0.0.1']);
  } finally {
    foreign.close();
  }
});
