"""The lab web server: serves the RC4-encrypted server list at
/Browser/check_iplist.png?key=N (with the scenario's behaviour) and receives
the report upload at /player_client_log_update, checking its exact framing and answering
as the scenario says (accept, an error status, or nothing)."""
import gzip
import re
import select
import socket
import threading
import urllib.parse

import rc4
import upload
from statelog import StateDir, endpoint_text, now

LIST_PATH = "/Browser/check_iplist.png"
MAX_HEAD_BYTES = 65536
READ_TIMEOUT = 10.0
EXTRA_BYTES_WAIT = 0.5
NO_LENGTH_IDLE = 2.0
POLL_INTERVAL = 0.2
SLOW_PIECES = 10
KEY_PATTERN = re.compile(r"-?[0-9]+")
REASONS = {200: "OK", 400: "Bad Request", 403: "Forbidden", 404: "Not Found",
           500: "Internal Server Error", 503: "Service Unavailable"}


def response_head(status: int, length: int, content_type: str = "text/plain") -> bytes:
    reason = REASONS.get(status, "Status")
    return (f"HTTP/1.1 {status} {reason}\r\nContent-Type: {content_type}\r\n"
            f"Content-Length: {length}\r\nConnection: close\r\n\r\n").encode("ascii")


def coded_head(headers: str) -> bytes:
    return (f"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n{headers}"
            "Connection: close\r\n\r\n").encode("ascii")


def chunks(body: bytes, pieces: int = 3) -> bytes:
    """The body in chunked transfer coding, without the final zero chunk."""
    size = max(1, -(-len(body) // pieces))
    return b"".join(b"%x\r\n%s\r\n" % (len(body[i:i + size]), body[i:i + size])
                    for i in range(0, len(body), size))


def cut_length(total: int, cut) -> int:
    """Bytes kept of `total` by a "cut" setting: "half", "NN%" or a byte count."""
    if cut == "half":
        return total // 2
    if isinstance(cut, str) and cut.endswith("%"):
        return total * int(cut[:-1]) // 100
    return int(cut)


def header_value(head: bytes, name: str) -> str | None:
    """The header's values joined by ", " (how HTTP combines repeated headers), or None."""
    values = []
    for line in head.split(b"\r\n")[1:]:
        key, _, value = line.decode("latin-1").partition(":")
        if key.strip().lower() == name:
            values.append(value.strip())
    return ", ".join(values) if values else None


def short_answer(status: int) -> bytes:
    body = f"{status} {REASONS.get(status, 'Status')}\n".encode("ascii")
    return response_head(status, len(body)) + body


def read_head(conn: socket.socket) -> tuple[bytes, bytes] | None:
    """(head without the empty line, bytes already read past it), or None."""
    data = b""
    while b"\r\n\r\n" not in data:
        if len(data) > MAX_HEAD_BYTES:
            return None
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    return head, rest


def read_until_quiet(conn: socket.socket, idle: float) -> bytes:
    """Whatever arrives until the peer closes or sends nothing for `idle` seconds."""
    data = b""
    conn.settimeout(idle)
    try:
        while chunk := conn.recv(65536):
            data += chunk
    except OSError:
        pass
    return data


def read_body(conn: socket.socket, rest: bytes, length: int | None) -> bytes:
    """Content-Length bytes when given, plus any excess the client sent."""
    if length is None:
        return rest + read_until_quiet(conn, NO_LENGTH_IDLE)
    body = rest
    try:
        while len(body) < length and (chunk := conn.recv(min(65536, length - len(body)))):
            body += chunk
    except OSError:
        return body
    return body + read_until_quiet(conn, EXTRA_BYTES_WAIT)


def list_key_valid(query: str) -> bool:
    values = urllib.parse.parse_qs(query, keep_blank_values=True).get("key")
    return bool(values) and KEY_PATTERN.fullmatch(values[0]) is not None


class WebServer:
    """One listening TCP socket; one thread per connection."""

    def __init__(self, config: dict, key: bytes, state: StateDir, stop: threading.Event):
        self.config = config
        self.key = key
        self.state = state
        self.stop = stop
        self.upload_lock = threading.Lock()
        self.upload_count = 0
        self.list_lock = threading.Lock()
        self.list_count = 0
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((config["address"], config["port"]))
        self.listener.listen(64)
        self.endpoint = self.listener.getsockname()
        self.thread = threading.Thread(target=self.serve, name="web", daemon=True)

    def list_body(self) -> bytes:
        """The list of this download: the n-th of "list_texts", later ones the last."""
        texts = self.config["list_texts"]
        with self.list_lock:
            text = texts[min(self.list_count, len(texts) - 1)]
            self.list_count += 1
        return rc4.rc4_crypt(self.key, text.encode("latin-1"))

    def serve(self) -> None:
        while not self.stop.is_set():
            readable, _, _ = select.select([self.listener], [], [], POLL_INTERVAL)
            if readable:
                conn, peer = self.listener.accept()
                threading.Thread(target=self.handle, args=(conn, peer), daemon=True).start()
        self.listener.close()

    def handle(self, conn: socket.socket, peer: tuple) -> None:
        try:
            conn.settimeout(READ_TIMEOUT)
            self.handle_request(conn, peer)
        except OSError:
            pass
        finally:
            conn.close()

    def handle_request(self, conn: socket.socket, peer: tuple) -> None:
        received = read_head(conn)
        if received is None:
            return
        head, rest = received
        request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
        parts = request_line.split(" ")
        method = parts[0]
        target = urllib.parse.urlsplit(parts[1] if len(parts) > 1 else "")
        self.accept_encoding = header_value(head, "accept-encoding")
        if target.path == upload.UPLOAD_PATH and method == "POST":
            self.log_request(method, target, peer, 200)
            self.receive_upload(conn, head, rest)
        elif target.path == LIST_PATH and method == "GET":
            self.answer_list(conn, method, target, peer)
        else:
            self.log_request(method, target, peer, 404)
            conn.sendall(short_answer(404))

    def log_request(self, method: str, target, peer: tuple, status: int | None) -> None:
        self.state.append("requests.jsonl", {
            "method": method, "path": target.path, "query": target.query, "time": now(),
            "status": status, "behaviour": self.config["behaviour"],
            "accept_encoding": self.accept_encoding, "from": endpoint_text(peer)})

    # The server list download.

    def answer_list(self, conn: socket.socket, method: str, target, peer: tuple) -> None:
        behaviour = self.config["behaviour"]
        if not list_key_valid(target.query):
            self.log_request(method, target, peer, 400)
            conn.sendall(short_answer(400))
            return
        status = {"close": None, "error": self.config["status"]}.get(behaviour, 200)
        self.log_request(method, target, peer, status)
        getattr(self, "list_" + behaviour)(conn)

    def list_answer(self, conn: socket.socket) -> None:
        body = self.list_body()
        if self.stop.wait(self.config["delay"]):
            return
        conn.sendall(response_head(200, len(body), "application/octet-stream") + body)

    def list_slow(self, conn: socket.socket) -> None:
        body = self.list_body()
        conn.sendall(response_head(200, len(body), "application/octet-stream"))
        piece = max(1, -(-len(body) // SLOW_PIECES))
        pieces = [body[i:i + piece] for i in range(0, len(body), piece)]
        for piece_bytes in pieces:
            if self.stop.wait(self.config["delay"] / max(1, len(pieces))):
                return
            conn.sendall(piece_bytes)

    def list_stall(self, conn: socket.socket) -> None:
        body = self.list_body()
        conn.sendall(response_head(200, len(body), "application/octet-stream"))
        conn.settimeout(None)
        while not self.stop.is_set():
            readable, _, _ = select.select([conn], [], [], POLL_INTERVAL)
            if readable and not conn.recv(4096):
                return

    def list_truncated(self, conn: socket.socket) -> None:
        body = self.list_body()
        length = cut_length(len(body), self.config["cut"])
        conn.sendall(response_head(200, len(body), "application/octet-stream") + body[:length])

    def list_chunked(self, conn: socket.socket) -> None:
        conn.sendall(coded_head("Transfer-Encoding: chunked\r\n") + chunks(self.list_body())
                     + b"0\r\n\r\n")

    def list_chunked_cut(self, conn: socket.socket) -> None:
        conn.sendall(coded_head("Transfer-Encoding: chunked\r\n") + chunks(self.list_body()))

    def list_gzip_cut(self, conn: socket.socket) -> None:
        coded = gzip.compress(self.list_body())
        length = cut_length(len(coded), self.config["cut"])
        conn.sendall(coded_head(f"Content-Encoding: gzip\r\nContent-Length: {len(coded)}\r\n")
                     + coded[:length])

    def list_gzip_broken(self, conn: socket.socket) -> None:
        coded = gzip.compress(self.list_body())
        half = len(coded) // 2
        conn.sendall(coded_head("Content-Encoding: gzip\r\n") + coded[:half]
                     + bytes(len(coded) - half))

    def list_error(self, conn: socket.socket) -> None:
        conn.sendall(short_answer(self.config["status"]))

    def list_close(self, conn: socket.socket) -> None:
        return

    # The report upload.

    def receive_upload(self, conn: socket.socket, head: bytes, rest: bytes) -> None:
        head_check = upload.check_head(head)
        body = read_body(conn, rest, head_check.content_length)
        check, report = upload.check_upload(head, body)
        self.store_upload(check, report)
        answer = self.config["upload"]
        if answer == "silent":
            self.stop.wait()
            return
        accepted = b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
        try:
            conn.sendall(short_answer(self.config["upload_status"]) if answer == "error"
                         else accepted)
        except OSError:
            pass

    def store_upload(self, check: upload.HeadCheck, report: bytes | None) -> None:
        with self.upload_lock:
            self.upload_count += 1
            number = self.upload_count
            relative = None
            if report is not None:
                relative = f"uploads/{number:04d}.bin"
                self.state.write_file(relative, report)
            self.state.append("uploads.jsonl", {
                "n": number, "ok": not check.problems, "problems": check.problems,
                "host": check.host, "content_length": check.content_length,
                "report_bytes": None if report is None else len(report),
                "file": relative, "time": now()})
