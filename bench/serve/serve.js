// The live panel: the scene once (/scene), then each frame's changes as
// they come (/events), drawn by GaugePanel (panel.js). A click on the
// canvas goes to the host in the gauge's own pixels; the host finds the
// click area under it, as the simulator's mouse would.
'use strict';

const live = {panel: null, states: null, frame: -1, drawnAt: 0, legends: {}, names: {}};
window.live = live;

function $(id) { return document.getElementById(id); }

function say(text) { $('message').textContent = text; }

async function post(path, body) {
  const response = await fetch(path, {method: 'POST', headers: {'Content-Type': 'application/json'},
                                      body: JSON.stringify(body)});
  const text = await response.text();
  if (!response.ok) throw new Error(text.trim());
  return text;
}

function send(path, body) {
  post(path, body).then(() => say(''), error => say(error.message));
}

const rows = [
  ['altitudeFt', 'Altitude', 'ft'], ['heightFt', 'Height above ground', 'ft'],
  ['localizer', 'Localizer deviation', 'of ±127'], ['glideSlope', 'Glide-slope deviation', 'of ±127'],
  ['airspeedKt', 'Airspeed', 'kt'], ['verticalSpeedFpm', 'Vertical speed', 'ft/min'],
  ['headingDeg', 'Heading', '°'], ['distanceNm', 'To the threshold', 'NM'],
  ['throttle', 'Throttle', ''], ['engaged', 'Autopilot master', ''], ['timeS', 'Flight time', 's'],
];

function showAircraft(aircraft, variables) {
  const table = $('aircraft');
  table.textContent = '';
  const add = (label, value, key) => {
    const tr = table.insertRow();
    tr.insertCell().textContent = label;
    const td = tr.insertCell();
    td.className = 'value';
    td.dataset.key = key;
    td.textContent = value;
  };
  for (const [key, label, unit] of rows) {
    let value = aircraft[key];
    if (typeof value === 'number') value = Math.round(value * 100) / 100;
    if (typeof value === 'boolean') value = value ? 'on' : 'off';
    add(label, value + (unit ? ' ' + unit : ''), key);
  }
  for (const [name, value] of Object.entries(variables || {})) add(name, value, 'var-' + name);
}

function showLit() {
  const list = $('lit');
  list.textContent = '';
  live.panel.scene.gauges.forEach((gauge, g) => {
    for (const [element, label, meaning] of (live.legends[gauge.name] || [])) {
      const state = live.states[g][element];
      if (!state || state[0]) continue;
      const li = document.createElement('li');
      li.dataset.label = label;
      const b = document.createElement('b');
      b.textContent = label;
      li.append(b, ' ', gauge.name + ': ' + meaning);
      list.append(li);
    }
  });
}

function showKeys(events) {
  const list = $('keys');
  for (const [number, frame, gauge, event, value] of events) {
    const li = document.createElement('li');
    const name = live.names[event] ? live.names[event][0] : '0x' + event.toString(16);
    li.textContent = `frame ${frame}: ${gauge} ${name} (0x${event.toString(16)}) ${value}`;
    li.dataset.number = number;
    list.prepend(li);
  }
  while (list.children.length > 200) list.lastChild.remove();
}

function showClock(clock, frame) {
  const state = clock.stopped ? 'ended: ' + clock.stopped
              : clock.paused ? 'paused' : clock.speed + '× ';
  $('clock').textContent = `frame ${frame}, ${state}` +
      (clock.framesBehind ? `, ${clock.framesBehind} frames behind` : '');
  $('pause').textContent = clock.paused ? 'Resume' : 'Pause';
  // Another tab may have changed the speed.
  if (document.activeElement !== $('speed')) $('speed').value = String(clock.speed);
  $('pause').dataset.paused = clock.paused ? 'yes' : 'no';
}

function onFrame(message) {
  const data = JSON.parse(message.data);
  for (const change of data.changes) live.panel.apply(live.states, change);
  const canvas = $('panel');
  live.panel.draw(canvas, live.states);
  live.frame = data.frame;
  live.drawnAt = performance.now();
  canvas.dataset.frame = String(data.frame);
  showAircraft(data.aircraft, data.variables);
  showLit();
  showKeys(data.keyEvents);
  showClock(data.clock, data.frame);
  document.body.dataset.ready = 'yes';
}

// The stream of frames. The browser asks again after a stream that broke,
// but not after one refused (the bench busy): that is asked again here.
function listen() {
  const events = new EventSource('events');
  events.onmessage = onFrame;
  events.onerror = () => {
    say('the bench does not answer: is gaugebench serve still running?');
    if (events.readyState === EventSource.CLOSED && !live.replaced) setTimeout(listen, 2000);
  };
  // Too many pages were open, and this was the oldest: it stops, rather
  // than asking again and taking another page's place.
  events.addEventListener('bye', () => {
    live.replaced = true;
    events.close();
    say('a newer page took this one\'s place (16 at most are open): reload to take it back');
  });
}

async function start() {
  const setup = await (await fetch('scene')).json();
  live.legends = setup.legends;
  live.names = setup.keyEventNames;
  live.panel = new GaugePanel(setup.scene);
  await live.panel.ready;
  live.states = live.panel.emptyStates();
  const canvas = $('panel');
  // Twice the panel's pixels, for a sharp picture on any screen.
  canvas.width = setup.scene.width * 2;
  canvas.height = setup.scene.height * 2;
  canvas.addEventListener('click', event => {
    const at = live.panel.gaugeAt(canvas, event.clientX, event.clientY);
    if (at) send('click', at);
  });
  $('pause').addEventListener('click', () =>
      send('control', {action: $('pause').dataset.paused === 'yes' ? 'resume' : 'pause'}));
  $('step').addEventListener('click', () => send('control', {action: 'step'}));
  $('speed').addEventListener('change', () =>
      send('control', {action: 'speed', speed: Number($('speed').value)}));
  $('place-final').addEventListener('submit', event => {
    event.preventDefault();
    send('command', {line: `place final ${$('final-nm').value} ${$('final-ft').value} ${$('final-kt').value}`});
  });
  $('place-at').addEventListener('submit', event => {
    event.preventDefault();
    send('command', {line: `place at ${$('at-east').value} ${$('at-north').value} ${$('at-ft').value} ` +
                           `${$('at-hdg').value} ${$('at-kt').value}`});
  });
  $('command').addEventListener('submit', event => {
    event.preventDefault();
    send('command', {line: $('line').value});
  });
  listen();
}

start().catch(error => say('cannot start: ' + error.message));
