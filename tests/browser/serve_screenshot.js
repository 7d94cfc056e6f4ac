// The live panel's picture for docs/live-panel.md, taken in Debian's
// Chromium: the demonstration's panel on final, HDG and APPR pressed, the
// decision height set and armed, 3,000 ft dialled, the panel lights on.
//
//   GAUGEBENCH=build/default/bin/gaugebench node tests/browser/serve_screenshot.js [docs/images/live-panel.png]
'use strict';

const path = require('node:path');
const {root, launch, startServer} = require('./chromium.js');

const out = path.resolve(root, process.argv[2] || 'docs/images/live-panel.png');

async function main() {
  const server = await startServer();
  const url = server.url;
  const browser = await launch({width: 1400, height: 860});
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
    await browser.closeAndClean();
    await server.stop();
  }
}

main().catch(error => { console.error(error); process.exit(1); });
