// The report of the approach flown in FlightGear (flightgear_approach
// --script ... --report FILE), with the bench's own aircraft drawn beside
// FlightGear's: it renders, fetches nothing, and both flights are on the
// plots, the plan and the profile. It needs FlightGear's flight first, so
// the test command runs it after FlightGear's test:
//
//   FLIGHTGEAR_REPORT=build/default/flightgear/report.html node --test tests/browser/flightgear-report.test.js
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const {withPage} = require('./chromium.js');

const report = process.env.FLIGHTGEAR_REPORT ? path.resolve(process.env.FLIGHTGEAR_REPORT) : '';

test('FlightGear\'s flight and the bench\'s aircraft on the same axes', {
  skip: report ? false : 'no FLIGHTGEAR_REPORT: FlightGear\'s flight is not at hand',
}, async () => {
  assert.ok(fs.existsSync(report), report + ' was not written');
  const {problems, requests} = await withPage(report, async page => {
    const summary = await page.textContent('#summary');
    assert.match(summary, /^FlightGear: /);
    assert.match(summary, /localizer captured at .*glide slope captured at .*decision-height alert at/);
    assert.match(summary, /Beside it, dashed .*the bench's aircraft/);
    // Each plot holds both flights' series.
    for (const [plot, series] of [['plot-altitude', 'bench: altitude (ft)'],
                                  ['plot-deviation', 'bench: localizer (token 40)'],
                                  ['plot-speed', 'bench: indicated airspeed (kt)']]) {
      const legend = await page.textContent('#' + plot);
      assert.ok(legend.includes(series), plot + ' lacks "' + series + '": ' + legend);
    }
    // The plan and the profile are drawn.
    for (const canvas of ['#plan', '#profile']) {
      const ink = await page.$eval(canvas, c => {
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let n = 0;
        for (let i = 3; i < d.length; i += 4) if (d[i]) n++;
        return n;
      });
      assert.ok(ink > 1000, canvas + ' is drawn');
    }
  });
  assert.deepStrictEqual(problems, []);
  assert.deepStrictEqual(requests.filter(u => !u.startsWith('file://') && !u.startsWith('data:')), []);
});
