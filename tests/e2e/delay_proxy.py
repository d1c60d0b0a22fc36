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

Usage as a script:
  delay_proxy.py ORIGIN_URL [DELAY_MS]
      Serves until interrupted and prints its URL."""
import asyncio
import sys
import threading
import time
from urllib.parse import urlsplit

CHUNK = 256 * 1024
HEAD_LIMIT = 64 * 1024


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


class DelayProxy:
    """The proxy, listening on 127.0.0.1:free port until stop() or the end of
    its `with` block. self.url is its base URL; self.requests counts the
    requests it passed on."""

    def __init__(self, origin_url, delay_ms=20):
        parts = urlsplit(origin_url)
        assert parts.scheme == "http" and parts.hostname, f"not an http URL: {origin_url}"
        self.origin = (parts.hostname, parts.port or 80)
        self.delay = delay_ms / 1000
        self.requests = 0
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

    async def _serve(self, client_reader, client_writer):
        self.connections.add(asyncio.current_task())
        origin_writer = None
        try:
            while True:
                request = await read_head(client_reader)
                if request is None:
                    break
                if origin_writer is None:
                    origin_reader, origin_writer = await asyncio.open_connection(*self.origin, limit=HEAD_LIMIT)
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
                    client_writer.write(response.raw)
                    reusable = await relay_body(response, origin_reader, client_writer, False, method)
                    await client_writer.drain()
                    if int(response.start.split(" ", 2)[1]) >= 200:  # 1xx heads precede the answer
                        break
                closing = request.has_token("connection", "close") or response.has_token("connection", "close")
                if not reusable or closing or request.start.endswith("HTTP/1.0"):
                    break
        except (ConnectionError, asyncio.IncompleteReadError, asyncio.LimitOverrunError, ValueError):
            pass  # one side went away or sent something that is not HTTP: drop both
        except asyncio.CancelledError:
            pass
        finally:
            for writer in (client_writer, origin_writer):
                if writer is not None:
                    writer.close()
            self.connections.discard(asyncio.current_task())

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
    if len(args) not in (1, 2):
        print("Usage:\n" + __doc__.split("Usage as a script:\n")[1], file=sys.stderr)
        return 2
    with DelayProxy(args[0], int(args[1]) if len(args) == 2 else 20) as proxy:
        print(proxy.url, flush=True)
        try:
            while True:
                time.sleep(3600)
        except KeyboardInterrupt:
            return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
