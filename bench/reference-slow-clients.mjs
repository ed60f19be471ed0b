// Holds connections open against a running reference service until stopped
// (SIGTERM): SLOW of them send a request head one byte every 200 ms, IDLE of
// them had one request answered and stay silent. A connection the service
// closes is opened again, so the counts hold for the whole run. Prints
// "ready" once all are open. Usage:
//   node bench/reference-slow-clients.mjs PORT SLOW IDLE
import net from 'node:net';

const [port, slowCount, idleCount] = process.argv.slice(2).map(Number);
const head = 'GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ';
const sockets = new Set();
let stopping = false;

function open(kind) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1', () => {
      if (kind === 'idle') {
        socket.write('GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
        socket.once('data', () => resolve());
      } else {
        socket.write(head);
        let at = 0;
        socket.timer = setInterval(() => socket.write('abcdefgh'[at++ % 8]), 200);
        resolve();
      }
    });
    sockets.add(socket);
    socket.on('error', () => {});
    socket.on('close', () => {
      clearInterval(socket.timer);
      sockets.delete(socket);
      if (!stopping) setTimeout(() => open(kind), 100);
    });
  });
}

await Promise.all([
  ...Array.from({ length: slowCount }, () => open('slow')),
  ...Array.from({ length: idleCount }, () => open('idle')),
]);
console.log('ready');
function stop() {
  stopping = true;
  for (const socket of sockets) socket.destroy();
  process.exit(0);
}
process.on('SIGTERM', stop);
// Ends with the benchmark that started it, however that ends.
const parent = process.ppid;
setInterval(() => process.ppid !== parent && stop(), 1000);
