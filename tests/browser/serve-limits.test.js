// The live panel's server at the process's limits, without a browser: a
// descriptor limit (prlimit) far below the connections held open. The
// server must go on answering, and its I/O thread must not spin on a
// failing accept.
//
//   GAUGEBENCH=build/default/bin/gaugebench node --test tests/browser/serve-limits.test.js
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const net = require('node:net');
const {startServer} = require('./chromium.js');

// The CPU time the process has used, in seconds (Linux's /proc).
function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime, stime in ticks
}

// Opens `count` connections that never send a byte; resolves once each has
// connected or been refused or closed.
function holdIdle(port, count) {
  const sockets = [];
  return new Promise(resolve => {
    let settled = 0;
    for (let i = 0; i < count; ++i) {
      const socket = net.connect(port, '127.0.0.1');
      let counted = false;
      const count1 = () => {
        if (counted) return;
        counted = true;
        if (++settled === count) resolve(sockets);
      };
      socket.on('connect', count1);
      socket.on('error', count1);
      socket.on('close', count1);
      sockets.push(socket);
    }
  });
}

for (const [limit, idle] of [[512, 600], [64, 200]]) {
  test(`a descriptor limit of ${limit} with ${idle} idle connections: /state answers, the server idles`,
       async () => {
    const server = await startServer(['--paused'], ['prlimit', `--nofile=${limit}:${limit}`, '--']);
    const port = Number(new URL(server.url).port);
    const sockets = await holdIdle(port, idle);
    try {
      for (let i = 0; i < 3; ++i) {
        const response = await fetch(server.url + 'state', {signal: AbortSignal.timeout(30000)});
        assert.strictEqual(response.status, 200);
        assert.strictEqual((await response.json()).clock.paused, true);
      }
      // Paused, with every connection idle: the I/O thread has nothing to
      // do. Spinning on a failing accept would take the whole window.
      const before = cpuSeconds(server.pid);
      await new Promise(resolve => setTimeout(resolve, 2000));
      const used = cpuSeconds(server.pid) - before;
      assert.ok(used < 1.0, `the server used ${used} s of CPU in 2 s while idle`);
    } finally {
      for (const socket of sockets) socket.destroy();
      assert.strictEqual(await server.stop(), 0, server.errors());
    }
  });
}
