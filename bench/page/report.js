// The flight report: reads the recorded flight (the JSON the bench wrote
// into the page, bench/report/recorder.cpp) and shows it. Nothing is
// fetched; the panel is drawn by panel.js from the states the bench
// computed.
'use strict';

(function () {
  const data = JSON.parse(document.getElementById('flight-data').textContent);
  const fps = data.framesPerSecond;
  const frames = data.frames;
  const col = data.columns;
  // A second flight of the same script, by another aircraft (below).
  const beside = data.beside || null;
  const flightName = data.flightLabel || '';
  const besideFrames = beside ? beside.frames : 0;
  const time = i => i / fps;
  const frameAt = t => Math.max(0, Math.min(frames - 1, Math.round(t * fps)));
  const clockText = t => {
    const m = Math.floor(t / 60), s = t - 60 * m;
    return m + ':' + (s < 10 ? '0' : '') + s.toFixed(1);
  };
  const hex = n => '0x' + n.toString(16);
  const lateralModes = ['wings level', 'HDG', 'NAV', 'APPR', 'REV', 'GA'];
  const verticalModes = ['path hold', 'ALT', 'VS', 'glide slope', 'GA'];

  document.title = data.title + ' — flight report';
  document.getElementById('title').textContent = data.title;

  // ---- The panel's element states, per element a list of changes -------
  const scene = data.scene;
  const changes = data.changes || [];
  const STRIDE = 7;
  const history = scene ? scene.gauges.map(g => g.elements.map(() => ({frames: [], states: []}))) : [];
  for (let i = 0; i < changes.length; i += STRIDE) {
    const h = history[changes[i + 1]][changes[i + 2]];
    h.frames.push(changes[i]);
    h.states.push(changes.slice(i + 3, i + 7));
  }
  // The state of an element at frame f: its last change at or before f.
  function stateAt(h, f) {
    let lo = 0, hi = h.frames.length - 1, found = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (h.frames[mid] <= f) { found = mid; lo = mid + 1; } else { hi = mid - 1; }
    }
    return found < 0 ? [1, 0, 0, 0] : h.states[found];
  }
  const statesAt = f => history.map(g => g.map(h => stateAt(h, f)));

  // ---- Annunciators and lamps: lit intervals from the legends ----------
  const rows = [];
  if (scene) {
    scene.gauges.forEach((gauge, g) => {
      for (const [element, label, meaning] of (data.legends[gauge.name] || [])) {
        const h = history[g][element];
        if (!h) continue;
        const spans = [];
        let start = -1;
        h.frames.forEach((f, k) => {
          const lit = !h.states[k][0];
          if (lit && start < 0) start = f;
          if (!lit && start >= 0) { spans.push([start, f]); start = -1; }
        });
        if (start >= 0) spans.push([start, frames]);
        const colour = /ARM|DIS/.test(label) ? '#f08000' : /alert/.test(label) ? '#d22' : '#2a2';
        rows.push({label, meaning, spans, colour, gauge: gauge.name});
      }
    });
  }
  // Named variables that flip between 0 and 1 (the master, the alert).
  const varRows = new Map();
  for (const [f, name, value] of data.variables) {
    if (!varRows.has(name)) varRows.set(name, []);
    varRows.get(name).push([f, value]);
  }
  for (const [name, values] of varRows) {
    if (!values.every(([, v]) => v === 0 || v === 1)) continue;
    const spans = [];
    values.forEach(([f, v], k) => {
      if (v !== 1) return;
      const end = k + 1 < values.length ? values[k + 1][0] : frames;
      spans.push([f, end]);
    });
    rows.push({label: name + ' = 1', meaning: 'the named variable ' + name + ' reads 1', spans, colour: '#3366cc', gauge: ''});
  }

  // ---- Key events, collapsed where one is repeated frame after frame ----
  const names = data.keyEventNames;
  const eventRows = [];
  const lastOf = new Map();
  for (const [f, gauge, id, value] of data.keyEvents) {
    const key = gauge + ' ' + id + ' ' + value;
    const last = lastOf.get(key);
    if (last && f === last.lastFrame + 1) {
      last.count++;
      last.lastFrame = f;
      continue;
    }
    const [name, answer] = names[id] || ['event ' + hex(id), 'not an event this aircraft knows'];
    const row = {frame: f, lastFrame: f, count: 1, from: gauge, what: name + ' (' + hex(id) + ')', value, answer};
    lastOf.set(key, row);
    eventRows.push(row);
  }
  const soundRows = data.soundPlays.map(([f, sound]) => ({frame: f, lastFrame: f, count: 1, from: 'sound', what: 'a sound starts playing', value: sound, answer: 'the click, as the gauge played it', sound}));
  const varEventRows = data.variables.map(([f, name, , text]) => ({frame: f, lastFrame: f, count: 1, from: 'variable', what: name, value: text, answer: ''}));
  const allRows = eventRows.concat(soundRows, varEventRows).sort((a, b) => a.frame - b.frame);

  // ---- Summary ----------------------------------------------------------
  const firstEvent = id => { const e = data.keyEvents.find(k => k[2] === id); return e ? e[0] : -1; };
  const milestones = [
    ['localizer captured', firstEvent(0x1010e)],
    ['glide slope captured', (() => { const a = firstEvent(0x1010e); const e = data.keyEvents.find(k => k[2] === 0x10118 && k[0] >= a && a >= 0); return e ? e[0] : -1; })()],
    ['decision-height alert', (() => { const v = data.variables.find(x => x[1] === 'DHeight_Call' && x[2] === 1); return v ? v[0] : -1; })()],
  ].filter(([, f]) => f >= 0).map(([what, f]) => what + ' at ' + clockText(time(f)));
  document.getElementById('summary').textContent =
    (flightName ? flightName + ': ' : '') +
    clockText(time(frames)) + ' of flight, ' + frames + ' frames at ' + fps + ' a second' +
    (milestones.length ? '; ' + milestones.join(', ') : '') + '.' +
    (data.beside ? ' Beside it, dashed on the plots, the plan and the profile: ' + data.beside.label +
                   ', ' + clockText(time(data.beside.frames)) + ' of flight on the same script' +
                   (data.beside.note ? '; ' + data.beside.note : '') + '.' : '');
  const footer = document.getElementById('footer');
  footer.textContent = 'Written by gaugebench. ';
  if (data.traceFile) {
    const a = document.createElement('a');
    a.href = data.traceFile;
    a.textContent = 'The trace: ' + data.traceFile;
    footer.appendChild(a);
  }

  // ---- Plots ------------------------------------------------------------
  // A second flight of the same script, flown by another aircraft (the
  // bench's own beside FlightGear's), drawn on the same axes: its columns
  // are added to each plot as further series, and its track to the plan
  // and the profile. It may be longer or shorter than the flight itself.
  const plotRows = Math.max(frames, besideFrames);
  const series = (names, besideNames) => {
    const out = new Array(plotRows);
    const both = beside ? besideNames || [] : [];
    for (let i = 0; i < plotRows; ++i) {
      out[i] = [time(i), ...names.map(n => (i < frames ? col[n][i] : null)),
                ...both.map(n => (i < besideFrames ? beside.columns[n][i] : null))];
    }
    return out;
  };
  // The labels of a plot's series: the flight's own, named after its
  // aircraft when there is a second flight, then the second flight's.
  const besideShort = beside ? beside.short || beside.label : '';
  const labelsOf = (names, besideNames) =>
    beside ? names.concat((besideNames || []).map(n => besideShort + ': ' + n)) : names;
  const besideColour = c => c + '88';
  const besideSeries = names => {
    const out = {};
    if (beside) for (const n of names) out[besideShort + ': ' + n] = {strokePattern: [6, 3]};
    return out;
  };
  const cursors = [];
  const graphs = [];
  let syncing = false;
  let current = 0;
  function plot(id, rowsOf, labels, options) {
    const box = document.getElementById(id);
    const g = new Dygraph(box, rowsOf, Object.assign({
      labels: ['time', ...labels],
      xlabel: '',
      legend: 'always',
      labelsSeparateLines: false,
      axes: {x: {valueFormatter: t => clockText(t), axisLabelFormatter: t => clockText(t)},
             y: {axisLabelWidth: 92}, y2: {axisLabelWidth: 50}},
      // Room on the right as wide as a second axis, so that every plot
      // puts a moment at the same place across the page.
      rightGap: 55,
      drawCallback: (me, initial) => {
        if (initial || syncing) return;
        syncing = true;
        const range = me.xAxisRange();
        for (const other of graphs) if (other !== me) other.updateOptions({dateWindow: range});
        syncing = false;
        drawTimeline();
        placeCursors();
      },
      clickCallback: (e, x) => setFrame(frameAt(x)),
    }, options));
    const cursor = document.createElement('div');
    cursor.className = 'cursor';
    box.appendChild(cursor);
    cursors.push({g, cursor});
    graphs.push(g);
    return g;
  }
  const plotsWanted = frames > 0;
  if (plotsWanted) {
    plot('plot-altitude', series(['altitudeFt', 'heightFt', 'groundFt'], ['altitudeFt', 'heightFt']),
         labelsOf(['altitude (ft)', 'height above ground (ft)', 'ground (ft)'],
                  ['altitude (ft)', 'height above ground (ft)']),
         {colors: ['#1f5fbf', '#2a9d3a', '#8a6a3a', besideColour('#1f5fbf'), besideColour('#2a9d3a')],
          ylabel: 'feet', title: 'Altitude and height above the ground',
          series: besideSeries(['altitude (ft)', 'height above ground (ft)'])});
    plot('plot-deviation', series(['localizer', 'glideSlope'], ['localizer', 'glideSlope']),
         labelsOf(['localizer (token 40)', 'glide slope (token 41)'], ['localizer (token 40)', 'glide slope (token 41)']),
         {colors: ['#c2410c', '#7c3aed', besideColour('#c2410c'), besideColour('#7c3aed')],
          series: besideSeries(['localizer (token 40)', 'glide slope (token 41)']),
          ylabel: '1/127 of full scale', valueRange: [-135, 135],
          title: 'Deviations as the gauges read them (NAV window ±60, approach ±30, glide-slope bound -5)',
          underlayCallback: (ctx, area, g) => {
            ctx.save();
            for (const [v, c] of [[60, '#c2410c33'], [-60, '#c2410c33'], [30, '#c2410c88'], [-30, '#c2410c88'], [-5, '#7c3aed88']]) {
              const y = g.toDomYCoord(v);
              ctx.strokeStyle = c;
              ctx.setLineDash([4, 4]);
              ctx.beginPath(); ctx.moveTo(area.x, y); ctx.lineTo(area.x + area.w, y); ctx.stroke();
            }
            ctx.restore();
          }});
    const speedLabels = labelsOf(['indicated airspeed (kt)', 'vertical speed (ft/min)'],
                                 ['indicated airspeed (kt)', 'vertical speed (ft/min)']);
    const speedSeries = besideSeries(['indicated airspeed (kt)', 'vertical speed (ft/min)']);
    for (const l of speedLabels) if (l.startsWith('vertical speed')) speedSeries[l] = Object.assign(speedSeries[l] || {}, {axis: 'y2'});
    plot('plot-speed', series(['airspeedKt', 'verticalSpeedFpm'], ['airspeedKt', 'verticalSpeedFpm']),
         speedLabels,
         {colors: ['#0e7490', '#be185d', besideColour('#0e7490'), besideColour('#be185d')],
          ylabel: 'kt, ft/min (right)', rightGap: 5,
          series: speedSeries, title: 'Speed and vertical speed'});
  }
  function placeCursors() {
    for (const {g, cursor} of cursors) {
      const x = g.toDomXCoord(time(current));
      const area = g.getArea();
      cursor.style.display = x >= area.x && x <= area.x + area.w ? '' : 'none';
      cursor.style.left = x + 'px';
    }
  }

  // ---- The timeline: annunciators, variables, key events ----------------
  const timeline = document.getElementById('timeline');
  const ROW = 16, LABEL = 110;
  function timelineGeometry() {
    const g = graphs[0];
    const area = g ? g.getArea() : {x: LABEL, w: timeline.clientWidth - LABEL};
    const range = g ? g.xAxisRange() : [0, time(frames)];
    return {x0: area.x, w: area.w, t0: range[0], t1: range[1]};
  }
  const tx = (geo, t) => geo.x0 + (t - geo.t0) / (geo.t1 - geo.t0) * geo.w;
  function drawTimeline() {
    const ratio = window.devicePixelRatio || 1;
    const width = timeline.clientWidth || 800;
    const height = (rows.length + 2) * ROW + 8;
    timeline.width = width * ratio;
    timeline.height = height * ratio;
    timeline.style.height = height + 'px';
    const ctx = timeline.getContext('2d');
    ctx.scale(ratio, ratio);
    ctx.clearRect(0, 0, width, height);
    ctx.font = '11px system-ui, sans-serif';
    const geo = timelineGeometry();
    rows.forEach((row, r) => {
      const y = 4 + r * ROW;
      ctx.fillStyle = '#333';
      ctx.fillText(row.label, 2, y + 11, geo.x0 - 6);
      ctx.fillStyle = '#f0f0f0';
      ctx.fillRect(geo.x0, y + 2, geo.w, ROW - 4);
      ctx.fillStyle = row.colour;
      for (const [a, b] of row.spans) {
        const x0 = Math.max(geo.x0, tx(geo, time(a))), x1 = Math.min(geo.x0 + geo.w, tx(geo, time(b)));
        if (x1 > x0) ctx.fillRect(x0, y + 2, Math.max(1, x1 - x0), ROW - 4);
      }
    });
    const y = 4 + rows.length * ROW;
    ctx.fillStyle = '#333';
    ctx.fillText('key events', 2, y + 11);
    ctx.strokeStyle = '#444';
    for (const e of eventRows) {
      const x = tx(geo, time(e.frame));
      if (x < geo.x0 || x > geo.x0 + geo.w) continue;
      ctx.beginPath(); ctx.moveTo(x, y + 1); ctx.lineTo(x, y + ROW - 1); ctx.stroke();
    }
    ctx.fillStyle = '#333';
    ctx.fillText('sounds', 2, y + ROW + 11);
    ctx.fillStyle = '#0a7';
    for (const s of soundRows) {
      const x = tx(geo, time(s.frame));
      ctx.beginPath(); ctx.arc(x, y + ROW + 8, 4, 0, 2 * Math.PI); ctx.fill();
    }
    const cx = tx(geo, time(current));
    ctx.strokeStyle = '#d33';
    ctx.lineWidth = 2;
    ctx.beginPath(); ctx.moveTo(cx, 0); ctx.lineTo(cx, height); ctx.stroke();
  }
  const tip = document.getElementById('tip');
  timeline.addEventListener('mousemove', ev => {
    const box = timeline.getBoundingClientRect();
    const geo = timelineGeometry();
    const x = ev.clientX - box.left, y = ev.clientY - box.top;
    const t = geo.t0 + (x - geo.x0) / geo.w * (geo.t1 - geo.t0);
    const r = Math.floor((y - 4) / ROW);
    let text = '';
    if (r >= 0 && r < rows.length) {
      const f = frameAt(t);
      const lit = rows[r].spans.some(([a, b]) => f >= a && f < b);
      text = rows[r].label + (lit ? ' lit' : ' dark') + ' at ' + clockText(t) + '\n' + rows[r].meaning;
    } else if (r === rows.length) {
      let best = null;
      for (const e of eventRows) {
        const d = Math.abs(tx(geo, time(e.frame)) - x);
        if (d < 6 && (!best || d < best.d)) best = {d, e};
      }
      if (best) text = clockText(time(best.e.frame)) + ' ' + best.e.from + ': ' + best.e.what + ' ' + best.e.value + (best.e.count > 1 ? ' (×' + best.e.count + ')' : '');
    }
    tip.hidden = !text;
    tip.textContent = text;
    const plots = document.getElementById('plots').getBoundingClientRect();
    tip.style.left = (ev.clientX - plots.left + 12) + 'px';
    tip.style.top = (ev.clientY - plots.top + 12) + 'px';
  });
  timeline.addEventListener('mouseleave', () => { tip.hidden = true; });
  timeline.addEventListener('click', ev => {
    const box = timeline.getBoundingClientRect();
    const geo = timelineGeometry();
    setFrame(frameAt(geo.t0 + (ev.clientX - box.left - geo.x0) / geo.w * (geo.t1 - geo.t0)));
  });

  // ---- Plan and profile -------------------------------------------------
  const ap = data.approach;
  const NM = 1852, FT = 0.3048;
  const deg = Math.PI / 180;
  function frameOf(canvas, xs, ys, equal) {
    const pad = 36;
    let [x0, x1] = [Math.min(...xs), Math.max(...xs)];
    let [y0, y1] = [Math.min(...ys), Math.max(...ys)];
    if (x1 - x0 < 1e-9) { x0 -= 1; x1 += 1; }
    if (y1 - y0 < 1e-9) { y0 -= 1; y1 += 1; }
    let sx = (canvas.width - 2 * pad) / (x1 - x0), sy = (canvas.height - 2 * pad) / (y1 - y0);
    if (equal) { sx = sy = Math.min(sx, sy); }
    const cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    return {X: x => canvas.width / 2 + (x - cx) * sx, Y: y => canvas.height / 2 - (y - cy) * sy, x0, x1, y0, y1};
  }
  function line(ctx, pts, style, width, dash) {
    ctx.save();
    ctx.strokeStyle = style; ctx.lineWidth = width || 1; ctx.setLineDash(dash || []);
    ctx.beginPath();
    pts.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
    ctx.stroke();
    ctx.restore();
  }
  const step = Math.max(1, Math.floor(frames / 4000));
  const distNm = i => col.distanceM[i] / NM, crossNm = i => col.crossTrackM[i] / NM;
  // The second flight's track, as points of the plan or the profile.
  const besideStep = Math.max(1, Math.floor(besideFrames / 4000));
  const besideTrack = point => {
    const pts = [];
    for (let i = 0; i < besideFrames; i += besideStep) pts.push(point(beside.columns, i));
    return pts;
  };
  const plan = document.getElementById('plan'), profile = document.getElementById('profile');
  let planFrame = null, profileFrame = null;
  function drawPlan() {
    const ctx = plan.getContext('2d');
    ctx.clearRect(0, 0, plan.width, plan.height);
    if (!frames) return;
    const xs = [], ys = [];
    for (let i = 0; i < frames; i += step) { xs.push(crossNm(i)); ys.push(-distNm(i)); }
    for (const [x, y] of besideTrack((c, i) => [c.crossTrackM[i] / NM, -c.distanceM[i] / NM])) { xs.push(x); ys.push(y); }
    xs.push(0); ys.push(0, ap.runwayLengthM / NM);
    const f = planFrame = frameOf(plan, xs, ys, true);
    const antenna = ap.localizerAntennaM / NM;  // past the threshold
    const far = Math.max(...xs.map(Math.abs), ...ys.map(Math.abs)) * 2 + 5;
    const fan = (angleDeg, style, dash) => {
      for (const s of [-1, 1]) {
        const d = far;
        line(ctx, [[f.X(0), f.Y(antenna)], [f.X(s * (d + antenna) * Math.tan(angleDeg * deg)), f.Y(-d)]], style, 1, dash);
      }
    };
    fan(ap.localizerFullScaleDeg, '#c2410c55', [6, 4]);
    fan(ap.localizerFullScaleDeg * 60 / 127, '#c2410c88', [2, 3]);
    fan(ap.localizerFullScaleDeg * 30 / 127, '#c2410ccc', [2, 3]);
    line(ctx, [[f.X(0), f.Y(antenna)], [f.X(0), f.Y(-far)]], '#c2410c', 1.5);
    ctx.fillStyle = '#555';
    const w = Math.max(2, 45 / NM * (f.X(1) - f.X(0)));
    ctx.fillRect(f.X(0) - w / 2, f.Y(ap.runwayLengthM / NM), w, f.Y(0) - f.Y(ap.runwayLengthM / NM));
    const pts = [];
    for (let i = 0; i < frames; i += step) pts.push([f.X(crossNm(i)), f.Y(-distNm(i))]);
    if (beside) line(ctx, besideTrack((c, i) => [f.X(c.crossTrackM[i] / NM), f.Y(-c.distanceM[i] / NM)]), '#1f5fbf88', 1.5, [6, 3]);
    line(ctx, pts, '#1f5fbf', 1.5);
    ctx.fillStyle = '#333';
    ctx.font = '11px system-ui, sans-serif';
    ctx.fillText('localizer course ' + ap.courseDeg.toFixed(0) + '°; full scale ±' + ap.localizerFullScaleDeg.toFixed(2) + '°; capture windows ±60 and ±30 of 127', 8, 14);
    ctx.fillText('NM right of the course →', plan.width - 150, plan.height - 8);
  }
  function drawProfile() {
    const ctx = profile.getContext('2d');
    ctx.clearRect(0, 0, profile.width, profile.height);
    if (!frames) return;
    const xs = [], ys = [];
    for (let i = 0; i < frames; i += step) { xs.push(-distNm(i)); ys.push(col.altitudeFt[i], col.groundFt[i]); }
    for (const [x, y] of besideTrack((c, i) => [-c.distanceM[i] / NM, c.altitudeFt[i]])) { xs.push(x); ys.push(y); }
    const f = profileFrame = frameOf(profile, xs, ys, false);
    const thresholdFt = ap.thresholdElevationM / FT;
    const pathFt = (dNm, offsetDeg) => thresholdFt + (dNm * NM + ap.glidePathOriginM) * Math.tan((ap.glideAngleDeg + offsetDeg) * deg) / FT;
    const far = Math.max(...xs.map(Math.abs));
    for (const [o, style, dash] of [[0, '#7c3aed', []], [ap.glideSlopeFullScaleDeg, '#7c3aed66', [6, 4]], [-ap.glideSlopeFullScaleDeg, '#7c3aed66', [6, 4]]]) {
      const pts = [];
      for (let d = -ap.glidePathOriginM / NM; d <= far; d += far / 100) pts.push([f.X(-d), f.Y(pathFt(d, o))]);
      line(ctx, pts, style, 1.2, dash);
    }
    ctx.fillStyle = '#8a6a3a';
    for (let i = 0; i < frames; i += step) ctx.fillRect(f.X(-distNm(i)) - 0.5, f.Y(col.groundFt[i]) - 0.5, 1.5, 1.5);
    ctx.fillStyle = '#555';
    ctx.fillRect(f.X(0), f.Y(thresholdFt) - 2, f.X(ap.runwayLengthM / NM) - f.X(0), 4);
    const pts = [];
    for (let i = 0; i < frames; i += step) pts.push([f.X(-distNm(i)), f.Y(col.altitudeFt[i])]);
    if (beside) line(ctx, besideTrack((c, i) => [f.X(-c.distanceM[i] / NM), f.Y(c.altitudeFt[i])]), '#1f5fbf88', 1.5, [6, 3]);
    line(ctx, pts, '#1f5fbf', 1.5);
    ctx.fillStyle = '#333';
    ctx.font = '11px system-ui, sans-serif';
    ctx.fillText('altitude (ft) against NM to the threshold; glide path ' + ap.glideAngleDeg + '°, full scale ±' + ap.glideSlopeFullScaleDeg.toFixed(2) + '°', 8, 14);
    ctx.fillText(f.y1.toFixed(0) + ' ft', 4, f.Y(f.y1) + 4);
    ctx.fillText(f.y0.toFixed(0) + ' ft', 4, f.Y(f.y0));
  }
  // The aircraft's mark over the drawn track.
  const planBase = document.createElement('canvas'), profileBase = document.createElement('canvas');
  function snapshot(from, to) { to.width = from.width; to.height = from.height; to.getContext('2d').drawImage(from, 0, 0); }
  function markTrack() {
    if (!frames || !planFrame) return;
    for (const [canvas, base, x, y] of [[plan, planBase, planFrame.X(crossNm(current)), planFrame.Y(-distNm(current))],
                                         [profile, profileBase, profileFrame.X(-distNm(current)), profileFrame.Y(col.altitudeFt[current])]]) {
      const ctx = canvas.getContext('2d');
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      ctx.drawImage(base, 0, 0);
      ctx.fillStyle = '#d33';
      ctx.beginPath(); ctx.arc(x, y, 5, 0, 2 * Math.PI); ctx.fill();
    }
  }

  // ---- Events table -----------------------------------------------------
  const tbody = document.querySelector('#events tbody');
  const audios = data.sounds.map(uri => { const a = new Audio(uri); a.preload = 'auto'; return a; });
  const playSound = k => { const a = audios[k]; if (!a) return; a.currentTime = 0; a.play().catch(() => {}); };
  for (const r of allRows) {
    const tr = document.createElement('tr');
    const cells = [clockText(time(r.frame)) + (r.count > 1 ? ' – ' + clockText(time(r.lastFrame)) : ''),
                   r.from, r.what + (r.count > 1 ? ' ×' + r.count + ', every frame' : ''), String(r.value), r.answer];
    for (const c of cells) { const td = document.createElement('td'); td.textContent = c; tr.appendChild(td); }
    tr.addEventListener('click', () => { setFrame(r.frame); if (r.sound !== undefined) playSound(r.sound); });
    r.tr = tr;
    tbody.appendChild(tr);
  }
  const soundButton = document.getElementById('sound');
  soundButton.disabled = audios.length === 0;
  soundButton.addEventListener('click', () => playSound(0));

  // ---- The panel, the scrubber and the readout --------------------------
  const canvas = document.getElementById('panel');
  const scrubber = document.getElementById('scrubber');
  const clock = document.getElementById('clock');
  const readout = document.getElementById('readout');
  let panel = null;
  if (scene) {
    canvas.width = scene.width;
    canvas.height = scene.height;
    panel = new GaugePanel(scene);
  }
  scrubber.max = Math.max(0, frames - 1);
  function showReadout(f) {
    if (!frames) return;
    const rowsOut = [
      ['time', clockText(time(f)) + ' (frame ' + f + ')'],
      ['altitude', col.altitudeFt[f].toFixed(0) + ' ft; ' + col.heightFt[f].toFixed(0) + ' ft above the ground'],
      ['airspeed, vertical speed', col.airspeedKt[f].toFixed(1) + ' kt, ' + col.verticalSpeedFpm[f].toFixed(0) + ' ft/min'],
      ['heading, throttle', col.headingDeg[f].toFixed(0) + '°, ' + (100 * col.throttle[f]).toFixed(0) + ' %'],
      ['deviations (tokens 40, 41)', col.localizer[f].toFixed(1) + ', ' + col.glideSlope[f].toFixed(1)],
      ['autopilot', (col.engaged[f] ? 'engaged: ' + lateralModes[col.lateralMode[f]] + ', ' + verticalModes[col.verticalMode[f]] : 'disengaged') + (col.onGround[f] ? '; on the ground' : '')],
    ];
    readout.replaceChildren(...rowsOut.map(([k, v]) => {
      const tr = document.createElement('tr');
      for (const c of [k, v]) { const td = document.createElement('td'); td.textContent = c; tr.appendChild(td); }
      return tr;
    }));
  }
  let currentRow = null;
  function setFrame(f, fromPlayback) {
    const previous = current;
    current = Math.max(0, Math.min(frames - 1, f | 0));
    scrubber.value = current;
    clock.textContent = clockText(time(current));
    if (panel) panel.draw(canvas, statesAt(current));
    showReadout(current);
    placeCursors();
    drawTimeline();
    markTrack();
    if (fromPlayback) {
      for (const s of soundRows) if (s.frame > previous && s.frame <= current) playSound(s.sound);
    }
    let row = null;
    for (const r of allRows) { if (r.frame <= current) row = r; else break; }
    if (row !== currentRow) {
      if (currentRow) currentRow.tr.classList.remove('current');
      if (row) row.tr.classList.add('current');
      currentRow = row;
    }
    canvas.dataset.frame = String(current);
  }
  scrubber.addEventListener('input', () => setFrame(Number(scrubber.value)));

  let playing = false, last = 0, position = 0;
  const playButton = document.getElementById('play');
  const speed = document.getElementById('speed');
  function tick(now) {
    if (!playing) return;
    position += (now - last) / 1000 * fps * Number(speed.value);
    last = now;
    if (position >= frames - 1) { position = frames - 1; playing = false; playButton.textContent = 'Play'; }
    setFrame(Math.floor(position), true);
    if (playing) requestAnimationFrame(tick);
  }
  playButton.addEventListener('click', () => {
    playing = !playing;
    playButton.textContent = playing ? 'Pause' : 'Play';
    if (playing) {
      position = current >= frames - 1 ? 0 : current;
      last = performance.now();
      requestAnimationFrame(tick);
    }
  });

  window.addEventListener('resize', () => { drawTimeline(); placeCursors(); });
  drawPlan();
  drawProfile();
  snapshot(plan, planBase);
  snapshot(profile, profileBase);
  const start = () => { setFrame(0); document.body.dataset.ready = 'yes'; };
  if (panel) {
    panel.ready.then(start, error => { document.getElementById('summary').textContent += ' ' + error.message; start(); });
  } else {
    start();
  }
})();
