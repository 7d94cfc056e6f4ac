// The live panel's picture for docs/live-panel.md, taken in Debian's
// Chromium: the demonstration's panel on final, HDG and APPR pressed, the
// decision height set and armed, 3,000 ft dialled, the panel lights on.
//
//   GAUGEBENCH=build/default/bin/gaugebench node tests/browser/serve_screenshot.js [docs/images/live-panel.png]
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const {spawn} = require('node:child_process');
const {chromium} = require('playwright-core');

const root = path.resolve(__dirname, '..', '..');
const bench = path.resolve(root, process.env.GAUGEBENCH || 'build/default/bin/gaugebench');
const out = path.resolve(root, process.argv[2] || 'docs/images/live-panel.png');

async function main() {
  const child = spawn(bench, ['serve', '--port', '0'], {stdio: ['ignore', 'pipe', 'inherit']});
  const url = await new Promise((resolve, reject) => {
    readline.createInterface({input: child.stdout}).on('line', line => {
      const match = /is at (http:\S+)/.exec(line);
      if (match) resolve(match[1]);
    });
    child.on('exit', status => reject(new Error('gaugebench serve ended: ' + status)));
  });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gauge-chromium-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
    viewport: {width: 1400, height: 860},
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--no-first-run'],
  });
  try {
    const page = await browser.newPage();
    await page.goto(url);
    await page.waitForSelector('body[data-ready="yes"]');
    const click = (gauge, x, y) => page.evaluate(at => post('click', at), {gauge, x, y});
    await click('dimmer', 49, 12);
    for (let i = 0; i < 3; ++i) await click('levelset', 103, 25);
    for (let i = 0; i < 15; ++i) await click('radalt', 45, 230);
    await click('radalt', 40, 17);
    await click('guidepanel', 73, 64);
    await click('guidepanel', 159, 64);
    await page.waitForTimeout(4000);
    await page.screenshot({path: out});
    console.log('wrote ' + out);
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
    child.kill('SIGTERM');
  }
}

main().catch(error => { console.error(error); process.exit(1); });
