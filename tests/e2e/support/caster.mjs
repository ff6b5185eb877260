// An NTRIP caster on 127.0.0.1 for the page tests, written from the NTRIP 2.0 texts. "GET /" answers a sourcetable
// of an "STR" record per mountpoint, then "ENDSOURCETABLE", and closes. "GET /<mountpoint>" streams bytes, unless a
// login is asked for and the request's Basic credentials are not it: then the answer is the status line
// "HTTP/1.0 401 Unauthorized" alone, and the connection closes at once, before any header line or the blank line
// that would end the header, as casters in the field do. A mountpoint the table does not list is answered, as
// casters do, with "200 OK" and the table (Content-Type gnss/sourcetable).
import { createServer } from 'node:net';

// A record with the fields a client reads (format RTCM 3, carrier, nmea) filled in.
const record = (mountpoint) =>
  `STR;${mountpoint};${mountpoint};RTCM 3.2;1005(10),1077(1);2;GPS+GLO;NONE;DEU;50.00;8.00;1;0;sNTRIP;none;B;N;2400;\r\n`;

// The user and password of a request's "Authorization: Basic" line, or null.
function credentials(headerLines) {
  const line = headerLines.find((text) => /^authorization:\s*basic\s/i.test(text));
  if (!line) return null;
  const decoded = Buffer.from(line.replace(/^authorization:\s*basic\s+/i, '').trim(), 'base64').toString('utf8');
  const colon = decoded.indexOf(':');
  return colon < 0 ? null : { user: decoded.slice(0, colon), password: decoded.slice(colon + 1) };
}

// Resolves once the caster listens. `mountpoints`: the names its table lists, each a whole record, or `records`:
// the table's lines as they stand ("STR;MOUNT;" as a caster given no description lists its mountpoint);
// `login` ({user, password}): the credentials a stream needs, none when null; `tableStatus`: a status line that
// answers "GET /" instead of the table; `unlisted`: mountpoints it streams that its table does not list; `quiet`:
// the mountpoints whose stream sends its header and then nothing until `resume()`. The caster keeps `requests`, the request line of every connection, `logins`, the credentials
// each stream request carried (null for none), and `sent`, the stream bytes it wrote; `dropStreams()` closes
// every stream, `close()` ends it.
export async function startCaster({ mountpoints = [], records = null, login = null, tableStatus = null,
                                    unlisted = [], quiet = [] } = {}) {
  const caster = { requests: [], logins: [], sent: 0, port: 0 };
  const table = `${(records || mountpoints.map(record)).map((line) => line.replace(/(\r\n)?$/, '\r\n')).join('')}` +
                'ENDSOURCETABLE\r\n';
  const sockets = new Set();
  const streams = new Set();
  const held = new Set();
  const stream = (socket) => {
    streams.add(socket);
    const timer = setInterval(() => {
      socket.write(Buffer.alloc(32, 0xd3));
      caster.sent += 32;
    }, 250);
    socket.on('close', () => clearInterval(timer));
  };
  const server = createServer((socket) => {
    sockets.add(socket);
    let header = '';
    socket.on('error', () => {});
    socket.on('close', () => {
      sockets.delete(socket);
      streams.delete(socket);
      held.delete(socket);
    });
    socket.on('data', (data) => {
      if (header === null) return; // the client's position sentences
      header += data.toString('latin1');
      if (!header.includes('\r\n\r\n')) return;
      const [line, ...fields] = header.slice(0, header.indexOf('\r\n\r\n')).split('\r\n');
      header = null;
      caster.requests.push(line);
      const asked = /^GET \/(\S*) /.exec(line)?.[1] ?? '';
      if (asked === '') {
        socket.end(tableStatus ? `${tableStatus}\r\n` : 'HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\n' +
                   `Content-Type: gnss/sourcetable\r\nConnection: close\r\n\r\n${table}`);
        return;
      }
      const given = credentials(fields);
      caster.logins.push(given);
      if (login && (given?.user !== login.user || given?.password !== login.password)) {
        socket.end('HTTP/1.0 401 Unauthorized\r\n');
        return;
      }
      if (![...mountpoints, ...unlisted].includes(asked) &&
          !(records || []).some((text) => text.split(';')[1] === asked)) {
        socket.end('HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/sourcetable\r\n' +
                   `Connection: close\r\n\r\n${table}`);
        return;
      }
      socket.write('HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/data\r\n\r\n');
      if (quiet.includes(asked)) {
        streams.add(socket);
        held.add(socket);
      } else {
        stream(socket);
      }
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  caster.port = server.address().port;
  caster.resume = () => {
    for (const socket of held) stream(socket);
    held.clear();
  };
  caster.dropStreams = () => {
    for (const socket of streams) socket.destroy();
  };
  caster.close = () => new Promise((resolve) => {
    for (const socket of sockets) socket.destroy();
    server.close(resolve);
  });
  return caster;
}
