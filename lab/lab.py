"""Stand-ins for the maker's servers, started by one command:

    python3 lab/lab.py SCENARIO.json STATE_DIR

Starts every server the scenario lists on loopback, writes STATE_DIR/listening.json
with the addresses actually bound, prints "ready" once all are listening, and
runs until SIGTERM or SIGINT (then exits 0). A scenario that cannot be started
(bad JSON, unknown behaviour, address in use) exits 2 with a message on stderr.

Scenario (JSON object; every section and key is optional):
  "key"      RC4 key of the server list (text)                       default "tovmarek"
  "web"      the web server (list download and report upload); absent = not started,
             {} = started with the defaults:
     address "127.0.0.1"; port 0 (any free port, see listening.json)
     list    {"center": [...], "user": [...]}: entries written as lines, center
             entries, "---", user entries, each line ended by CR LF;
             default: the lab's own center and user servers as "address:port"
     list_text  the list text verbatim (characters U+0000..U+00FF, one byte each);
             overrides "list"                                         default null
     lists   a sequence of "list" objects: the n-th list download gets the n-th,
             later ones the last; overrides "list" and "list_text"    default null
     behaviour  answer | slow | stall | error | close | truncated | chunked |
             chunked_cut | gzip_cut | gzip_broken                     default "answer"
             answer: 200 after "delay" seconds; slow: 200 headers, then the body in
             about ten pieces spread over "delay" seconds (3 when 0); stall: 200
             headers, then nothing until the client goes or the lab stops; error:
             "status" with a short body; close: read the request, close unanswered;
             truncated: 200 headers with the whole body's length, then only the
             first "cut" bytes of the body, then close; chunked: 200 with
             Transfer-Encoding: chunked, the body in chunks and the final zero chunk;
             chunked_cut: the same, closed before the final zero chunk; gzip_cut: 200
             with Content-Encoding: gzip and the coded body's length, then only the first
             "cut" bytes of the coded body, then close; gzip_broken: gzip-coded, no length,
             a coded body with its second half replaced by zeros, then close
     delay   seconds                                                  default 0
     status  status of the "error" behaviour                          default 500
     cut     "half", "NN%" or a byte count: body bytes sent by "truncated" and
             "gzip_cut"                                               default "half"
     upload  accept | error | silent: the answer to a report upload   default "accept"
             accept: 200; error: "upload_status" with a short body; silent: no
             answer, the connection held open until the lab stops (each upload is
             stored whatever the answer)
     upload_status  status of the "error" upload answer               default 500
  "center"   list of center servers, "user" list of user servers      default []
     address "127.0.0.1"; port 0 (any free port)
     behaviour  answer | fail | silent | late | other_address | data_frame | bad_crc |
             unknown | garbage | truncated | flood | frame             default "answer"
             flood: answer every request with "rate" copies of its valid reply per
             second for "duration" seconds; frame: answer with the frame "frame_hex"
             in a valid envelope
     result  result byte of query/login replies (fail sends 0)        default 1
     announce  (center only) "a.b.c.d:port" put in query replies      default the first
             user server of the scenario, else "0.0.0.0:0"
     delay   seconds before every answer (late: 5 when 0)             default 0
     from    address to answer from (other_address: "127.0.0.99" when null) default null
     from_port  port to answer from (0: the server's own)             default 0
     repeat  copies sent of every answer                              default 1
     unknown_command  command number of the "unknown" behaviour       default 5
     kid, payload, data_kind  the data frame of data_frame / bad_crc  default 4660,
             "lab data frame", 2
     garbage_length  bytes of random data of "garbage"                 default 48
     cut     "half" or a byte count: length of a "truncated" answer   default "half"
     rate, duration  replies per second and seconds of "flood"         default 100, 20
     frame_hex  the frame of the "frame" behaviour, hex                default ""

STATE_DIR (created if missing), appended and flushed as things happen:
  listening.json   {"web": "ip:port"|null, "center": [...], "user": [...], "pid": n}
  requests.jsonl   one line per HTTP request (with its Accept-Encoding header, or null)
  uploads.jsonl    one line per report upload; uploads/NNNN.bin the report bytes
  datagrams.jsonl  one line per datagram received by a center or user server
  sent.jsonl       one line per datagram sent by a center or user server
"""
import json
import os
import signal
import sys
import threading

from servers import UdpServer
from statelog import StateDir, endpoint_text
from web import WebServer

WEB_BEHAVIOURS = {"answer", "slow", "stall", "error", "close", "truncated", "chunked",
                  "chunked_cut", "gzip_cut", "gzip_broken"}
UPLOAD_ANSWERS = {"accept", "error", "silent"}
UDP_BEHAVIOURS = {"answer", "fail", "silent", "late", "other_address", "data_frame",
                  "bad_crc", "unknown", "garbage", "truncated", "flood", "frame"}
WEB_DEFAULTS = {"address": "127.0.0.1", "port": 0, "list": None, "list_text": None,
                "lists": None, "behaviour": "answer", "delay": 0, "status": 500,
                "cut": "half", "upload": "accept", "upload_status": 500}
UDP_DEFAULTS = {"address": "127.0.0.1", "port": 0, "behaviour": "answer", "result": 1,
                "announce": None, "delay": 0, "from": None, "from_port": 0, "repeat": 1,
                "unknown_command": 5,
                "kid": 4660, "payload": "lab data frame", "data_kind": 2,
                "garbage_length": 48, "cut": "half", "rate": 100, "duration": 20,
                "frame_hex": ""}
DEFAULT_LATE_DELAY = 5.0
DEFAULT_SLOW_DELAY = 3.0
DEFAULT_OTHER_ADDRESS = "127.0.0.99"
JOIN_TIMEOUT = 2.0


class ScenarioError(Exception):
    pass


def with_defaults(section: dict, defaults: dict, behaviours: set, what: str) -> dict:
    unknown = set(section) - set(defaults)
    if unknown:
        raise ScenarioError(f"{what}: unknown keys {sorted(unknown)}")
    config = {**defaults, **{k: v for k, v in section.items() if v is not None}}
    if config["behaviour"] not in behaviours:
        raise ScenarioError(f"{what}: unknown behaviour {config['behaviour']!r}")
    return config


def udp_config(section: dict, what: str) -> dict:
    config = with_defaults(section, UDP_DEFAULTS, UDP_BEHAVIOURS, what)
    if config["behaviour"] == "late" and not config["delay"]:
        config["delay"] = DEFAULT_LATE_DELAY
    if config["behaviour"] == "other_address" and not config["from"]:
        config["from"] = DEFAULT_OTHER_ADDRESS
    return config


def web_config(section: dict) -> dict:
    config = with_defaults(section, WEB_DEFAULTS, WEB_BEHAVIOURS, "web")
    if config["behaviour"] == "slow" and not config["delay"]:
        config["delay"] = DEFAULT_SLOW_DELAY
    if config["upload"] not in UPLOAD_ANSWERS:
        raise ScenarioError(f"web: unknown upload answer {config['upload']!r}")
    return config


def list_text(center: list, user: list) -> str:
    return "".join(line + "\r\n" for line in [*center, "---", *user])


class Lab:
    def __init__(self, scenario: dict, state_dir: str, stop: threading.Event):
        self.stop = stop
        self.state = StateDir(state_dir)
        if not isinstance(scenario, dict):
            raise ScenarioError("the scenario must be a JSON object")
        self.key = (scenario.get("key") or "tovmarek").encode("utf-8")
        self.users = [self.udp_server("user", s, i)
                      for i, s in enumerate(scenario.get("user") or [])]
        self.centers = [self.udp_server("center", s, i)
                        for i, s in enumerate(scenario.get("center") or [])]
        for center in self.centers:
            center.config["announce"] = center.config["announce"] or self.first_user()
        self.web = None
        if scenario.get("web") is not None:
            self.web = WebServer(self.web_config(scenario["web"]), self.key, self.state, self.stop)

    def first_user(self) -> str:
        return self.users[0].address if self.users else "0.0.0.0:0"

    def udp_server(self, server: str, section: dict, index: int) -> UdpServer:
        config = udp_config(section, f"{server}[{index}]")
        return UdpServer(server, config, self.state, self.stop)

    def web_config(self, section: dict) -> dict:
        config = web_config(section)
        if config["lists"]:
            config["list_texts"] = [list_text(listed.get("center", []), listed.get("user", []))
                                    for listed in config["lists"]]
        elif config["list_text"] is not None:
            config["list_texts"] = [config["list_text"]]
        else:
            listed = config["list"] or {"center": [s.address for s in self.centers],
                                        "user": [s.address for s in self.users]}
            config["list_texts"] = [list_text(listed.get("center", []), listed.get("user", []))]
        try:
            for text in config["list_texts"]:
                text.encode("latin-1")
        except UnicodeEncodeError as error:
            raise ScenarioError(f"web: list text has a character above U+00FF: {error}")
        return config

    def servers(self) -> list:
        return [*self.centers, *self.users, *([self.web] if self.web else [])]

    def describe(self) -> dict:
        return {"web": endpoint_text(self.web.endpoint) if self.web else None,
                "center": [s.address for s in self.centers],
                "user": [s.address for s in self.users], "pid": os.getpid()}

    def start(self) -> None:
        with open(f"{self.state.path}/listening.json", "w", encoding="utf-8") as handle:
            json.dump(self.describe(), handle)
        for server in self.servers():
            server.thread.start()

    def shut_down(self) -> None:
        self.stop.set()
        for server in self.servers():
            server.thread.join(JOIN_TIMEOUT)
        self.state.close()


def main(argv: list[str]) -> int:
    if len(argv) != 3:
        print("usage: python3 lab/lab.py SCENARIO.json STATE_DIR", file=sys.stderr)
        return 2
    stop = threading.Event()
    for signal_number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signal_number, lambda *_: stop.set())
    try:
        with open(argv[1], encoding="utf-8") as handle:
            lab = Lab(json.load(handle), argv[2], stop)
    except (OSError, ValueError, ScenarioError) as error:
        print(f"lab: cannot start: {error}", file=sys.stderr)
        return 2
    lab.start()
    print("ready", flush=True)
    while not lab.stop.wait(0.5):
        pass
    lab.shut_down()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
