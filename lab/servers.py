"""The lab's center and user servers: one UDP socket per server, each on its
own thread. Every datagram received is decoded and logged; requests are
answered according to the server's behaviour (answer, fail, silent, late,
other_address, data_frame, bad_crc, unknown, garbage, truncated, flood, frame)."""
import heapq
import itertools
import os
import select
import socket
import sys
import threading
import time

import framing
import protocol
from statelog import StateDir, endpoint_text, now

POLL_INTERVAL = 0.2
MAX_DATAGRAM = 65535


class UdpServer:
    def __init__(self, server: str, config: dict, state: StateDir, stop: threading.Event):
        self.server = server
        self.config = config
        self.state = state
        self.stop = stop
        self.socket = self.bound_socket(config["address"], config["port"])
        self.endpoint = self.socket.getsockname()
        self.reply_socket = self.socket
        if config["from"] or config["from_port"]:
            self.reply_socket = self.bound_socket(config["from"] or self.endpoint[0],
                                                  config["from_port"] or self.endpoint[1])
        self.pending = []                 # heap of (due time, sequence, datagram, peer, details)
        self.sequence = itertools.count()
        self.thread = threading.Thread(target=self.serve, name=f"{server}-{self.address}",
                                       daemon=True)

    @staticmethod
    def bound_socket(address: str, port: int) -> socket.socket:
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind((address, port))
        return sock

    @property
    def address(self) -> str:
        return endpoint_text(self.endpoint)

    def serve(self) -> None:
        while not self.stop.is_set():
            readable, _, _ = select.select([self.socket], [], [], self.wait_time())
            try:
                if readable:
                    self.receive()
                self.send_due()
            except Exception as error:  # keep serving; the lab must not die on one datagram
                print(f"lab: {self.server} server {self.address}: {error!r}", file=sys.stderr)
        for sock in {self.socket, self.reply_socket}:
            sock.close()

    def wait_time(self) -> float:
        if not self.pending:
            return POLL_INTERVAL
        return max(0.0, min(POLL_INTERVAL, self.pending[0][0] - time.monotonic()))

    def receive(self) -> None:
        datagram, peer = self.socket.recvfrom(MAX_DATAGRAM)
        report = protocol.decode_request(datagram, self.server)
        self.state.append("datagrams.jsonl", {
            "server": self.server, "address": self.address, "from": endpoint_text(peer),
            "time": now(), "raw": datagram.hex(), **report})
        command = report["command"]
        if report["decoded"] and command in protocol.REQUESTS_BY_SERVER[self.server]:
            self.answer(command, peer)

    def answer(self, command: int, peer: tuple) -> None:
        if self.config["behaviour"] == "silent":
            return
        datagram, details = self.reply_datagram(command)
        due = time.monotonic() + self.config["delay"]
        copies = self.config["repeat"]
        if self.config["behaviour"] == "flood":
            copies = int(self.config["rate"] * self.config["duration"])
        for k in range(copies):
            heapq.heappush(self.pending, (due + k / self.config["rate"], next(self.sequence),
                                          datagram, peer, details))

    def send_due(self) -> None:
        while self.pending and self.pending[0][0] <= time.monotonic():
            _, _, datagram, peer, details = heapq.heappop(self.pending)
            record = {"server": self.server, "address": self.address,
                      "from": endpoint_text(self.reply_socket.getsockname()),
                      "to": endpoint_text(peer), "time": now(), "raw": datagram.hex(),
                      "behaviour": self.config["behaviour"], **details}
            try:
                self.reply_socket.sendto(datagram, peer)
            except OSError as error:
                record["error"] = str(error)
            self.state.append("sent.jsonl", record)

    # What each behaviour sends in answer to one request.

    def reply_datagram(self, command: int) -> tuple[bytes, dict]:
        behaviour = self.config["behaviour"]
        if behaviour in ("data_frame", "bad_crc"):
            return self.data_frame_reply(good_checksum=behaviour == "data_frame")
        if behaviour == "unknown":
            return self.command_reply(protocol.unknown_command_frame(
                self.config["unknown_command"], self.server))
        if behaviour == "garbage":
            return os.urandom(self.config["garbage_length"]), {"kind": "garbage"}
        if behaviour == "truncated":
            return self.truncated_reply(command)
        if behaviour == "frame":
            frame = bytes.fromhex(self.config["frame_hex"])
            return framing.wrap_datagram(frame), {"kind": "frame", "frame_hex": frame.hex()}
        return self.command_reply(self.reply_frame(command))

    def reply_frame(self, command: int) -> bytes:
        result = 0 if self.config["behaviour"] == "fail" else self.config["result"]
        announce = protocol.parse_endpoint(self.config.get("announce") or "0.0.0.0:0")
        return protocol.reply_frame(command, result, self.server, announce)

    @staticmethod
    def command_reply(plain: bytes) -> tuple[bytes, dict]:
        sealed = framing.seal_command_frame(plain)
        fields = {**protocol.describe_reply(plain), "frame_crc": framing.u32_at(sealed, 2),
                  "frame_hex": plain.hex()}
        return (framing.wrap_datagram(sealed),
                {"kind": "command", "command": fields.get("command"), "fields": fields})

    def data_frame_reply(self, good_checksum: bool) -> tuple[bytes, dict]:
        payload = self.config["payload"].encode("latin-1")
        frame = framing.build_data_frame(self.config["kid"], payload,
                                         kind=self.config["data_kind"],
                                         good_checksum=good_checksum)
        fields = {"frame_kind": frame[0], "kid": self.config["kid"], "length": len(payload),
                  "r": len(frame) - framing.DATA_HEADER_LENGTH,
                  "checksum_ok": framing.check_data_frame(frame)}
        return framing.wrap_datagram(frame), {"kind": "data", "command": None, "fields": fields}

    def truncated_reply(self, command: int) -> tuple[bytes, dict]:
        whole, details = self.command_reply(self.reply_frame(command))
        cut = self.config["cut"]
        length = len(whole) // 2 if cut == "half" else int(cut)
        details.update(kind="truncated", whole_length=len(whole))
        return whole[:length], details
