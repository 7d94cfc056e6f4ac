// The live panel's speed, measured in Debian's Chromium (run by hand, not a
// test: it asserts nothing and takes its time).
//
//   GAUGEBENCH=build/default/bin/gaugebench node tests/browser/serve_benchmark.js [SECONDS]
//
// - click to picture: from the mouse click on HDG to the page's drawing of
//   the frame in which its annunciator changed, 40 presses;
// - frame rate: frames the page received over SECONDS (default 60) of
//   flight, against the simulator's 18 a second, and the frames the bench's
//   clock says it fell behind;
// - what a frame costs on the wire: the bytes of each pushed frame.
'use strict';

const {launch, startServer} = require('./chromium.js');

const seconds = Number(process.argv[2] || 60);

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

async function main() {
  const server = await startServer();
  const url = server.url;
  const browser = await launch({width: 1500, height: 1000});
  try {
    const page = await browser.newPage();
    await page.goto(url);
    await page.waitForSelector('body[data-ready="yes"]');
    // Every frame the page draws: when, its number, its size on the wire.
    await page.evaluate(() => {
      window.drawn = [];
      const source = new EventSource('events');
      source.onmessage = m => {
        const frame = JSON.parse(m.data);
        requestAnimationFrame(() => {});
        window.drawn.push([performance.now(), frame.frame, m.data.length]);
      };
    });

    // Click to picture: HDG's annunciator (guidepanel element 9) toggles.
    const target = await page.evaluate(() => {
      const canvas = document.getElementById('panel');
      const box = canvas.getBoundingClientRect();
      const scene = window.live.panel.scene;
      const g = scene.gauges.find(each => each.name === 'guidepanel');
      return {x: box.left + (g.x + 73.5 * g.width / g.faceWidth) * box.width / scene.width,
              y: box.top + (g.y + 64.5 * g.height / g.faceHeight) * box.height / scene.height};
    });
    const latencies = [];
    for (let i = 0; i < 40; ++i) {
      const before = await page.evaluate(() => window.live.states[0][9][0]);
      const start = await page.evaluate(() => performance.now());
      await page.mouse.click(target.x, target.y);
      const end = await page.evaluate(b => new Promise(resolve => {
        const poll = () => window.live.states[0][9][0] !== b ? resolve(window.live.drawnAt)
                                                             : setTimeout(poll, 1);
        poll();
      }), before);
      latencies.push(end - start);
      await page.waitForTimeout(150);
    }

    // Frame rate over the run.
    await page.evaluate(() => { window.drawn = []; });
    await page.waitForTimeout(seconds * 1000);
    const drawn = await page.evaluate(() => window.drawn);
    const clock = await page.evaluate(() => document.getElementById('clock').textContent);
    const span = (drawn[drawn.length - 1][0] - drawn[0][0]) / 1000;
    const frames = drawn[drawn.length - 1][1] - drawn[0][1];
    const bytes = drawn.map(d => d[2]);
    console.log(`click to picture, ${latencies.length} HDG presses: median ` +
                `${percentile(latencies, 0.5).toFixed(1)} ms, 95% ${percentile(latencies, 0.95).toFixed(1)} ms, ` +
                `max ${Math.max(...latencies).toFixed(1)} ms`);
    console.log(`frames: ${frames} in ${span.toFixed(1)} s = ${(frames / span).toFixed(2)} a second ` +
                `(${drawn.length} pushed); bench clock: ${clock}`);
    console.log(`a pushed frame: median ${percentile(bytes, 0.5)} bytes, max ${Math.max(...bytes)} bytes`);
  } finally {
    await browser.closeAndClean();
    await server.stop();
  }
}

main().catch(error => { console.error(error); process.exit(1); });
