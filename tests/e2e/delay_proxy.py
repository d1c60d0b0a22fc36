#!/usr/bin/env python3
"""A small HTTP/1.1 reverse proxy on 127.0.0.1 that waits a fixed delay
before each response: an update server as far away as a player's, in front
of nginx on the same machine, for tests and benchmarks that must see what
round trips cost.

    with DelayProxy(origin.url, delay_ms=20) as proxy:
        fetch(proxy.url + "manifest.txt")

Each client connection gets its own connection to the origin, opened with
its first request and kept while the client keeps its own. Requests go to
the origin as they came; status line, headers and body come back unchanged,
after the delay. Bodies are streamed in both directions (a 512 MB blob
passes through a buffer of a few hundred kilobytes), framed as the origin
framed them: Content-Length, chunked, or until the origin closes. The proxy
runs its own asyncio loop on a thread of its own, so the caller may block.

What the download benchmarks ask of a line, each off unless asked for:
  - rate: the bytes of every answer to every client share one link of that
    many bytes a second (a token bucket holding burst_ms of it), as a
    player's line shaped by the provider would: the sending waits, the
    connections stay open.
  - fail_every: of the requests whose path starts with fail_paths, every
    Nth is not passed on but answered by the next of fail_with, in turn:
    "reset" (the connection reset before the status line) or "503" (an
    empty 503 answer, the connection kept).
  - kill(): the server dies: the listener closes and every connection is
    reset at once, so new ones are refused.
Whatever it is asked, it counts where the bytes pass (see the attributes of
DelayProxy): every byte sent to clients with when, each exchange, and how
many requests and connections were open at once.

Usage as a script:
  delay_proxy.py ORIGIN_URL [DELAY_MS] [--rate BYTES_PER_S] [--fail-every N]
      Serves until interrupted and prints its URL."""
import argparse
import asyncio
import socket
import struct
import sys
import threading
import time
from urllib.parse import urlsplit

CHUNK = 256 * 1024
HEAD_LIMIT = 64 * 1024
# A shaped link passes bytes in pieces of this size, so that one large
# write does not hold the others' bytes back for long.
SHAPED_PIECE = 16 * 1024


class Head:
    """The start line and header fields of a request or a response."""

    def __init__(self, raw):
        self.raw = raw  # as received, ending with the empty line
        lines = raw.decode("latin-1").split("\r\n")
        self.start = lines[0]
        self.fields = {}
        for line in lines[1:]:
            if ":" in line:
                name, value = line.split(":", 1)
                # Repeated fields are joined, as HTTP allows for lists.
                name = name.strip().lower()
                value = value.strip()
                self.fields[name] = f"{self.fields[name]}, {value}" if name in self.fields else value

    def has_token(self, name, token):
        return token in [t.strip().lower() for t in self.fields.get(name, "").split(",")]


async def read_head(reader):
    """The next head from reader, or None at the end of the stream."""
    try:
        raw = await reader.readuntil(b"\r\n\r\n")
    except asyncio.IncompleteReadError as e:
        if e.partial.strip():
            raise ConnectionError("the stream ended inside a head") from None
        return None
    return Head(raw)


async def relay_exactly(reader, writer, length):
    while length > 0:
        data = await reader.read(min(CHUNK, length))
        if not data:
            raise ConnectionError("the stream ended inside a body")
        writer.write(data)
        await writer.drain()
        length -= len(data)


async def relay_chunked(reader, writer):
    """Copies a chunked body as it is framed, up to and with its trailer."""
    while True:
        line = await reader.readuntil(b"\r\n")
        writer.write(line)
        size = int(line.split(b";")[0].strip(), 16)
        if size == 0:
            break
        await relay_exactly(reader, writer, size + 2)  # the data and its CRLF
    while True:  # trailer fields, then the empty line
        line = await reader.readuntil(b"\r\n")
        writer.write(line)
        if line == b"\r\n":
            break
    await writer.drain()


async def relay_to_end(reader, writer):
    while data := await reader.read(CHUNK):
        writer.write(data)
        await writer.drain()


async def relay_body(head, reader, writer, is_request, request_method=""):
    """Copies the body that follows head. False when the body ran to the end
    of the stream, so the connection cannot carry another message."""
    if not is_request:
        status = int(head.start.split(" ", 2)[1])
        if request_method == "HEAD" or status in (204, 304) or 100 <= status < 200:
            return True
    if head.has_token("transfer-encoding", "chunked"):
        await relay_chunked(reader, writer)
    elif "content-length" in head.fields:
        await relay_exactly(reader, writer, int(head.fields["content-length"]))
    elif not is_request:
        await relay_to_end(reader, writer)
        return False
    return True


class Exchange:
    """One request and its answer as the proxy passed them."""

    def __init__(self, request, started):
        self.method, self.path = (request.start.split(" ") + [""])[:2]
        self.range = request.fields.get("range", "")
        self.started = started  # time.monotonic() when its head had come
        self.first_byte = None  # when the answer's first byte went to the client
        self.ended = None  # when the answer's last byte went, or the exchange broke off
        self.status = 0
        self.sent = 0  # bytes of the answer sent to the client, heads included
        self.head = 0  # of which heads
        self.complete = False  # the whole answer went
        self.fault = ""  # "reset" or "503" when the proxy answered it so itself


class ClientSide:
    """The client's writer as the relays see it: what they write is sent at
    their next drain(), counted (and shaped) by the proxy."""

    def __init__(self, proxy, writer):
        self.proxy, self.writer = proxy, writer
        self.pending = []
        self.exchange = None

    def write(self, data):
        self.pending.append(data)

    async def drain(self):
        data = b"".join(self.pending)
        self.pending.clear()
        if data:
            await self.proxy._send(self.writer, data, self.exchange)
        await self.writer.drain()


class DiscardingWriter:
    """Where a request body goes that is not passed on."""

    def write(self, data):
        pass

    async def drain(self):
        pass


def reset(writer):
    """Closes a connection with a reset (RST) instead of an orderly end."""
    sock = writer.get_extra_info("socket")
    try:
        if sock is not None:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass
    writer.transport.abort()


class DelayProxy:
    """The proxy, listening on 127.0.0.1:free port until stop() or the end of
    its `with` block. self.url is its base URL; self.requests counts the
    requests it passed on.

    Counted as it goes (read from any thread; times are time.monotonic()):
      sent          bytes sent to clients, heads and bodies
      samples       (time, sent so far) after each piece sent
      exchanges     every Exchange, in the order the requests came
      in_flight, most_in_flight, flight
                    requests received and not yet wholly answered: now, the
                    most at once, and (time, count) at each change
      open_connections, most_connections
                    client connections open now and the most at once
      faults        {"reset": n, "503": n}: the requests answered so"""

    def __init__(self, origin_url, delay_ms=20, rate=None, burst_ms=50, fail_every=0, fail_with=("reset", "503"),
                 fail_paths="/"):
        parts = urlsplit(origin_url)
        assert parts.scheme == "http" and parts.hostname, f"not an http URL: {origin_url}"
        assert all(kind in ("reset", "503") for kind in fail_with), fail_with
        self.origin = (parts.hostname, parts.port or 80)
        self.delay = delay_ms / 1000
        self.rate = rate
        self.burst = burst_ms / 1000
        self.fail_every, self.fail_with, self.fail_paths = fail_every, tuple(fail_with), fail_paths
        self.requests = 0
        self.sent = 0
        self.samples = []
        self.exchanges = []
        self.in_flight = self.most_in_flight = 0
        self.flight = []
        self.open_connections = self.most_connections = 0
        self.faults = {kind: 0 for kind in ("reset", "503")}
        self._candidates = 0  # requests that fail_paths names so far
        self._link_free = 0.0  # when the shaped link has sent what it was given
        self._writers = set()
        self.loop = asyncio.new_event_loop()
        self.connections = set()
        started = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(started,), daemon=True)
        self.thread.start()
        if not started.wait(10) or self.server is None:
            raise AssertionError("the delaying proxy did not start")
        self.port = self.server.sockets[0].getsockname()[1]
        self.url = f"http://127.0.0.1:{self.port}/"

    def _run(self, started):
        asyncio.set_event_loop(self.loop)
        self.server = None
        try:
            self.server = self.loop.run_until_complete(
                asyncio.start_server(self._serve, "127.0.0.1", 0, limit=HEAD_LIMIT, backlog=1024))
        finally:
            started.set()
        if self.server is not None:
            self.loop.run_forever()

    # --- Counting and shaping --------------------------------------------------------------------------------------

    def _flight_changed(self, change):
        self.in_flight += change
        self.most_in_flight = max(self.most_in_flight, self.in_flight)
        self.flight.append((time.monotonic(), self.in_flight))

    async def _shape(self, size):
        """Waits until the shared link has sent `size` more bytes."""
        now = time.monotonic()
        start = max(self._link_free, now - self.burst)  # an idle link saves up at most the burst
        self._link_free = start + size / self.rate
        if self._link_free > now:
            await asyncio.sleep(self._link_free - now)

    async def _send(self, writer, data, exchange):
        pieces = [data] if not self.rate else [data[i:i + SHAPED_PIECE] for i in range(0, len(data), SHAPED_PIECE)]
        for piece in pieces:
            if self.rate:
                await self._shape(len(piece))
            if writer.transport.is_closing():  # reset or gone: asyncio would only warn at each write
                raise ConnectionError("the client went away")
            writer.write(piece)
            self.sent += len(piece)
            now = time.monotonic()
            self.samples.append((now, self.sent))
            if exchange is not None:
                exchange.sent += len(piece)
                if exchange.first_byte is None:
                    exchange.first_byte = now

    def _fault_for(self, request):
        """The fault that answers this request, or ""."""
        path = (request.start.split(" ") + [""])[1]
        if not self.fail_every or not path.startswith(self.fail_paths):
            return ""
        self._candidates += 1
        if self._candidates % self.fail_every:
            return ""
        return self.fail_with[(self._candidates // self.fail_every - 1) % len(self.fail_with)]

    # --- Serving ---------------------------------------------------------------------------------------------------

    async def _serve(self, client_reader, client_writer):
        self.connections.add(asyncio.current_task())
        self._writers.add(client_writer)
        self.open_connections += 1
        self.most_connections = max(self.most_connections, self.open_connections)
        client = ClientSide(self, client_writer)
        origin_writer = None
        exchange = None
        try:
            while True:
                request = await read_head(client_reader)
                if request is None:
                    break
                exchange = Exchange(request, time.monotonic())
                self.exchanges.append(exchange)
                client.exchange = exchange
                self._flight_changed(+1)
                fault = self._fault_for(request)
                if fault:
                    exchange.fault = fault
                    self.faults[fault] += 1
                    await relay_body(request, client_reader, DiscardingWriter(), is_request=True)
                    if fault == "reset":
                        reset(client_writer)
                        break
                    await asyncio.sleep(self.delay)
                    answer = b"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n"
                    exchange.head = len(answer)
                    client.write(answer)
                    await client.drain()
                    exchange.status, exchange.complete, exchange.ended = 503, True, time.monotonic()
                    self._flight_changed(-1)
                    exchange = None
                    continue
                if origin_writer is None:
                    origin_reader, origin_writer = await asyncio.open_connection(*self.origin, limit=HEAD_LIMIT)
                    self._writers.add(origin_writer)
                self.requests += 1
                origin_writer.write(request.raw)
                await relay_body(request, client_reader, origin_writer, is_request=True)
                await origin_writer.drain()
                method = request.start.split(" ", 1)[0]
                while True:
                    response = await read_head(origin_reader)
                    if response is None:
                        raise ConnectionError("the origin closed without answering")
                    await asyncio.sleep(self.delay)
                    exchange.head += len(response.raw)
                    client.write(response.raw)
                    reusable = await relay_body(response, origin_reader, client, False, method)
                    await client.drain()
                    if int(response.start.split(" ", 2)[1]) >= 200:  # 1xx heads precede the answer
                        break
                exchange.status, exchange.complete, exchange.ended = \
                    int(response.start.split(" ", 2)[1]), True, time.monotonic()
                self._flight_changed(-1)
                exchange = None
                closing = request.has_token("connection", "close") or response.has_token("connection", "close")
                if not reusable or closing or request.start.endswith("HTTP/1.0"):
                    break
        except (ConnectionError, asyncio.IncompleteReadError, asyncio.LimitOverrunError, ValueError, OSError):
            pass  # one side went away or sent something that is not HTTP: drop both
        except asyncio.CancelledError:
            pass
        finally:
            if exchange is not None:  # broken off
                exchange.ended = time.monotonic()
                self._flight_changed(-1)
            for writer in (client_writer, origin_writer):
                if writer is not None:
                    writer.close()
                    self._writers.discard(writer)
            self.open_connections -= 1
            self.connections.discard(asyncio.current_task())

    # --- What was counted ------------------------------------------------------------------------------------------

    def sent_at(self, t):
        """Bytes sent to clients up to time t, along the line between the
        samples around it."""
        samples = list(self.samples)
        if not samples or t <= samples[0][0]:
            return 0
        if t >= samples[-1][0]:
            return samples[-1][1]
        lo, hi = 0, len(samples) - 1
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if samples[mid][0] <= t:
                lo = mid
            else:
                hi = mid
        (t0, b0), (t1, b1) = samples[lo], samples[hi]
        return b0 + (b1 - b0) * (t - t0) / (t1 - t0) if t1 > t0 else b1

    def rate_between(self, t0, t1):
        """Bytes a second sent to clients from t0 to t1."""
        return (self.sent_at(t1) - self.sent_at(t0)) / (t1 - t0)

    def most_in_flight_between(self, t0, t1):
        """The most requests in flight at once from t0 to t1."""
        flight = list(self.flight)
        before = [n for t, n in flight if t <= t0]
        counts = [before[-1] if before else 0] + [n for t, n in flight if t0 < t <= t1]
        return max(counts)

    # --- Ending ----------------------------------------------------------------------------------------------------

    def kill(self):
        """As if the server died: no longer listening, every connection reset."""
        async def die():
            self.server.close()
            for writer in list(self._writers):
                reset(writer)
        if self.loop.is_running():
            asyncio.run_coroutine_threadsafe(die(), self.loop).result(10)

    def stop(self):
        async def shut():
            self.server.close()
            for task in list(self.connections):
                task.cancel()
            await asyncio.gather(*self.connections, return_exceptions=True)
            await self.server.wait_closed()
        if self.loop.is_running():
            asyncio.run_coroutine_threadsafe(shut(), self.loop).result(10)
            self.loop.call_soon_threadsafe(self.loop.stop)
            self.thread.join(10)
        self.loop.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def main(args):
    parser = argparse.ArgumentParser(usage=__doc__.split("Usage as a script:\n")[1])
    parser.add_argument("origin")
    parser.add_argument("delay_ms", nargs="?", type=int, default=20)
    parser.add_argument("--rate", type=float, default=None)
    parser.add_argument("--fail-every", type=int, default=0)
    options = parser.parse_args(args)
    with DelayProxy(options.origin, options.delay_ms, rate=options.rate, fail_every=options.fail_every) as proxy:
        print(proxy.url, flush=True)
        try:
            while True:
                time.sleep(3600)
        except KeyboardInterrupt:
            return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
