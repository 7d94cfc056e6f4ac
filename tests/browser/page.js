// A page in Debian's Chromium, headless, driven by Playwright
// (playwright-core, which downloads no browser): a fresh profile a run,
// every page error, console error and request kept.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {chromium} = require('playwright-core');

const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';

// Opens `report` (a file) once it says it is ready, runs `body(page)`, and
// answers what went wrong on the page and what it asked for.
async function withPage(report, body) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gauge-chromium-'));
  // A fresh profile a run: Playwright passes it as --user-data-dir.
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath,
    headless: true,
    viewport: {width: 1500, height: 1200},
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--no-first-run'],
  });
  try {
    const page = await browser.newPage();
    const problems = [];
    const requests = [];
    page.on('pageerror', error => problems.push('page error: ' + error.message));
    page.on('console', message => {
      if (message.type() === 'error') problems.push('console: ' + message.text());
    });
    page.on('request', request => requests.push(request.url()));
    await page.goto('file://' + report);
    await page.waitForSelector('body[data-ready="yes"]', {timeout: 30000});
    await body(page);
    return {problems, requests};
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

module.exports = {withPage};
