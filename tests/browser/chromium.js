// Debian's Chromium, headless, through Playwright (playwright-core, which
// downloads no browser): a fresh profile a launch, removed at close.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const {spawn} = require('node:child_process');
const {chromium} = require('playwright-core');

const root = path.resolve(__dirname, '..', '..');
const bench = path.resolve(root, process.env.GAUGEBENCH || 'build/default/bin/gaugebench');
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';

// A browser context; close() ends it and removes its profile. `extraArgs`:
// more of Chromium's flags.
async function launch(viewport, extraArgs = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gauge-chromium-'));
  // Playwright passes the profile as --user-data-dir.
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath,
    headless: true,
    viewport,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--no-first-run', ...extraArgs],
  });
  context.closeAndClean = async () => {
    await context.close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return context;
}

// Opens `file` (a page on the disk) once it says it is ready, runs
// `body(page)`, and answers what went wrong on the page (errors, console
// errors) and every request it made.
async function withPage(file, body) {
  const browser = await launch({width: 1500, height: 1200});
  try {
    const page = await browser.newPage();
    const problems = [];
    const requests = [];
    page.on('pageerror', error => problems.push('page error: ' + error.message));
    page.on('console', message => {
      if (message.type() === 'error') problems.push('console: ' + message.text());
    });
    page.on('request', request => requests.push(request.url()));
    await page.goto('file://' + file);
    await page.waitForSelector('body[data-ready="yes"]', {timeout: 30000});
    await body(page);
    return {problems, requests};
  } finally {
    await browser.closeAndClean();
  }
}

// Starts `gaugebench serve --port 0 ARGS` (under `wrapper`, a command that
// runs it: prlimit, say) and reads the address it prints: {url, pid,
// stop() -> exit status, errors() -> what it said on standard error}.
async function startServer(args = [], wrapper = []) {
  const command = [...wrapper, bench, 'serve', '--port', '0', ...args];
  const child = spawn(command[0], command.slice(1), {stdio: ['ignore', 'pipe', 'pipe']});
  let errors = '';
  child.stderr.on('data', chunk => { errors += chunk; });
  const lines = readline.createInterface({input: child.stdout});
  const url = await new Promise((resolve, reject) => {
    lines.on('line', line => {
      const match = /is at (http:\/\/127\.0\.0\.1:\d+\/)/.exec(line);
      if (match) resolve(match[1]);
    });
    child.on('exit', status => reject(new Error(`gaugebench serve ended (${status}): ${errors}`)));
  });
  const stop = () => new Promise(resolve => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    child.on('exit', status => resolve(status));
    child.kill('SIGTERM');
  });
  return {url, pid: child.pid, stop, errors: () => errors};
}

module.exports = {root, bench, launch, withPage, startServer};
