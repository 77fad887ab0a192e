"""Tests of the lab itself: its cipher, checksum and framing against published
figures and the program's documented byte layouts, the upload check against
handcrafted requests, and the running lab over real loopback sockets."""
import gzip
import os
import re
import signal
import socket
import struct
import time
import unittest
import zlib

import framing
import protocol
import rc4
import upload
from labrunner import RunningLab, free_port

TCP, UDP = socket.SOCK_STREAM, socket.SOCK_DGRAM

# The request frames exactly as the program sends them before sealing (checksum bytes zero).
REGISTER_HEX = "0101" "00000000" "00000000" "00000000" "01000000" "01" "00" "0100" "0b" "0100" + "00" * 18
QUERY_HEX = ("0101" "00000000" "00000000" "00000000" "01000000" "01" "00" "4800" "0b"
             "01000000" "e8030000" "0000")
LOGIN_HEX = ("0101" "00000000" "b8220000" "00000000" "01000000" "01" "00" "4c00" + "00" * 15
             + "64000000" "00" "01000001" "00000000" "78703270" + "00" * 50)
REQUEST_FRAMES = {1: bytes.fromhex(REGISTER_HEX), 72: bytes.fromhex(QUERY_HEX),
                  76: bytes.fromhex(LOGIN_HEX)}


def envelope(run: bytes, key: int | None = None) -> bytes:
    """A datagram from a raw run (pad count byte onward), keyed by its checksum unless given."""
    key = framing.frame_crc32(run) if key is None else key
    return struct.pack("<I", key) + framing.scramble(run, framing.OUTER_MASK, key)


def request_datagram(command: int, pad_count: int | None = None) -> bytes:
    return framing.wrap_datagram(framing.seal_command_frame(REQUEST_FRAMES[command]), pad_count)


def open_reply(datagram: bytes) -> bytes:
    """The frame inside a reply datagram (command frames opened)."""
    plain, offset = framing.unwrap_datagram(datagram)
    frame = plain[offset:]
    if frame[0] == framing.COMMAND_FRAME_KIND:
        opened = framing.open_command_frame(frame)
        assert opened is not None, "reply command frame checksum does not hold"
        return opened
    return frame


class Rc4Test(unittest.TestCase):
    def test_published_vectors(self):
        self.assertEqual(rc4.rc4_crypt(b"Key", b"Plaintext").hex(), "bbf316e8d940af0ad3")
        self.assertEqual(rc4.keystream(bytes.fromhex("0102030405"), 16).hex(),
                         "b2396305f03dc027ccc3524a0a1118a8")

    def test_same_operation_decrypts_and_empty_key_is_refused(self):
        text = b"127.0.0.11:9001\r\n---\r\n"
        self.assertEqual(rc4.rc4_crypt(b"tovmarek", rc4.rc4_crypt(b"tovmarek", text)), text)
        with self.assertRaises(ValueError):
            rc4.rc4_crypt(b"", text)


class FrameCrc32Test(unittest.TestCase):
    def test_known_values(self):
        cases = [(b"", 0xFFFFFFFE), (b"abc", 0xCB19D40A), (b"123456789", 0x2370D29A)]
        for data, expected in cases:
            with self.subTest(data=data):
                self.assertEqual(framing.frame_crc32(data), expected)

    def test_table_and_register_agree_with_the_standard_crc32(self):
        # With the standard start value and a final XOR the same routine is zlib's CRC-32.
        for data in (b"123456789", b"", bytes(range(256)) * 3):
            with self.subTest(length=len(data)):
                self.assertEqual(framing.frame_crc32(data, 0xFFFFFFFF) ^ 0xFFFFFFFF,
                                 zlib.crc32(data))
        self.assertEqual(zlib.crc32(b"123456789"), 0xCBF43926)


class MaskTableTest(unittest.TestCase):
    def test_outer_mask_is_the_crc_table_little_endian(self):
        # Published entries of the reflected CRC-32 table: [1] 0x77073096, [255] 0x2D02EF8D.
        self.assertEqual(len(framing.OUTER_MASK), 1024)
        self.assertEqual(framing.OUTER_MASK[0:8], bytes.fromhex("00000000 96300777"))
        self.assertEqual(framing.OUTER_MASK[1020:1024], bytes.fromhex("8def022d"))

    def test_inner_mask_is_the_outer_mask_backwards(self):
        self.assertEqual(len(framing.INNER_MASK), 1024)
        for k in (0, 1, 511, 1023):
            self.assertEqual(framing.INNER_MASK[k], framing.OUTER_MASK[1023 - k])
        self.assertEqual(framing.INNER_MASK[0], 0x2D)

    def test_scramble_key_wraps_around_the_table(self):
        scrambled = framing.scramble(bytes(3), framing.OUTER_MASK, 0xFFFFFFFF)
        self.assertEqual(scrambled, bytes([framing.OUTER_MASK[1023], framing.OUTER_MASK[0],
                                           framing.OUTER_MASK[1]]))


class EnvelopeTest(unittest.TestCase):
    def test_wrap_then_unwrap_returns_the_frame_for_every_pad_count(self):
        frame = framing.seal_command_frame(REQUEST_FRAMES[1])
        for pad_count in range(8):
            with self.subTest(pad_count=pad_count):
                datagram = framing.wrap_datagram(frame, pad_count)
                self.assertEqual(len(datagram), len(frame) + 5 + pad_count)
                plain, offset = framing.unwrap_datagram(datagram)
                self.assertEqual(offset, 5 + pad_count)
                self.assertEqual(plain[4], pad_count)
                self.assertEqual(plain[offset:], frame)
                self.assertTrue(framing.envelope_checksum_holds(plain))

    def test_random_pads_stay_within_the_documented_datagram_sizes(self):
        sizes = {1: range(48, 56), 72: range(38, 46), 76: range(109, 117)}
        for command, allowed in sizes.items():
            seen = {len(request_datagram(command)) for _ in range(200)}
            with self.subTest(command=command):
                self.assertTrue(seen <= set(allowed), seen)
                self.assertGreater(len(seen), 4, "pad counts do not look random")

    def test_pad_count_byte_is_read_signed(self):
        frame = framing.seal_command_frame(REQUEST_FRAMES[72])
        self.assertEqual(framing.unwrap_datagram(envelope(b"\xfb" + frame))[1], 0)
        self.assertEqual(framing.unwrap_datagram(envelope(b"\x7f" + frame))[1], 132)

    def test_short_datagram_is_refused(self):
        with self.assertRaises(ValueError):
            framing.unwrap_datagram(b"\x01\x02\x03\x04")


class CommandFrameTest(unittest.TestCase):
    def test_lab_request_frames_are_the_program_frames(self):
        self.assertEqual(protocol.EXPECTED_REQUESTS, REQUEST_FRAMES)
        self.assertEqual({c: len(f) for c, f in REQUEST_FRAMES.items()}, {1: 43, 72: 33, 76: 104})

    def test_seal_then_open_restores_the_frame(self):
        for command, plain in REQUEST_FRAMES.items():
            with self.subTest(command=command):
                sealed = framing.seal_command_frame(plain)
                self.assertEqual(sealed[:2], plain[:2])
                self.assertEqual(framing.u32_at(sealed, 2), framing.frame_crc32(plain[6:]))
                self.assertNotEqual(sealed[6:], plain[6:])
                opened = framing.open_command_frame(sealed)
                self.assertEqual(opened[:2] + opened[6:], plain[:2] + plain[6:])

    def test_any_flipped_byte_after_offset_5_fails_the_checksum(self):
        sealed = framing.seal_command_frame(REQUEST_FRAMES[72])
        for offset in range(6, len(sealed)):
            damaged = bytearray(sealed)
            damaged[offset] ^= 0x10
            with self.subTest(offset=offset):
                self.assertIsNone(framing.open_command_frame(bytes(damaged)))

    def test_data_frame_layout_and_checksum(self):
        frame = framing.build_data_frame(0x01020304, b"payload!", kind=2, filler=bytes(25))
        self.assertEqual(len(frame), 36 + 8)
        self.assertEqual(frame[0], 2)
        self.assertEqual(struct.unpack_from("<I", frame, 1)[0], framing.frame_crc32(frame[5:]))
        self.assertEqual(struct.unpack_from("<IH", frame, 30), (0x01020304, 8))
        self.assertEqual(frame[36:], b"payload!")
        self.assertTrue(framing.check_data_frame(frame))
        bad = framing.build_data_frame(1, b"x", good_checksum=False)
        self.assertFalse(framing.check_data_frame(bad))


class RequestDecodingTest(unittest.TestCase):
    def decode(self, datagram: bytes, server: str = "center") -> dict:
        return protocol.decode_request(datagram, server)

    def test_program_requests_decode_without_problems(self):
        for command, server in ((1, "center"), (72, "center"), (76, "user")):
            for pad_count in (0, 7):
                with self.subTest(command=command, pad_count=pad_count):
                    report = self.decode(request_datagram(command, pad_count), server)
                    self.assertEqual(report["problems"], [])
                    self.assertTrue(report["decoded"])
                    self.assertEqual(report["command"], command)
                    self.assertEqual(report["fields"]["pad_count"], pad_count)
                    frame = bytes.fromhex(report["fields"]["frame_hex"])
                    self.assertEqual(frame[:2] + frame[6:], REQUEST_FRAMES[command][:2]
                                     + REQUEST_FRAMES[command][6:])

    def test_faulty_datagrams_are_reported(self):
        sealed_register = framing.seal_command_frame(REQUEST_FRAMES[1])
        wrong_byte = bytearray(REQUEST_FRAMES[1])
        wrong_byte[22] = 12
        bad_frame_crc = bytearray(sealed_register)
        bad_frame_crc[30] ^= 1
        cases = [  # (name, datagram, server, decoded, text expected in a problem)
            ("too short", b"\x00\x01\x02\x03", "center", False, "shorter than 5"),
            ("wrong body byte", framing.wrap_datagram(framing.seal_command_frame(bytes(wrong_byte))),
             "center", True, "byte 22 is 0x0C, expected 0x0B"),
            ("frame one byte long", framing.wrap_datagram(framing.seal_command_frame(
                REQUEST_FRAMES[72] + b"\x00")), "center", True, "34 bytes, expected 33"),
            ("login to a center server", request_datagram(76), "center", True,
             "not a center server request"),
            ("register to a user server", request_datagram(1), "user", True,
             "not a user server request"),
            ("pad count above 7", framing.wrap_datagram(sealed_register, 9, bytes(9)),
             "center", True, "outside 0..7"),
            ("negative pad count", envelope(b"\xfb" + sealed_register), "center", False,
             "outside the datagram"),
            ("pad count past the end", envelope(b"\x07" + bytes(7)), "center", False,
             "outside the datagram"),
            ("envelope checksum wrong", envelope(b"\x00" + sealed_register, key=0x12345678),
             "center", True, "envelope checksum"),
            ("frame checksum wrong", framing.wrap_datagram(bytes(bad_frame_crc)), "center",
             False, "command frame checksum"),
            ("data frame", framing.wrap_datagram(framing.build_data_frame(1, b"")), "center",
             False, "not a command frame"),
        ]
        for name, datagram, server, decoded, problem in cases:
            with self.subTest(name):
                report = self.decode(datagram, server)
                self.assertEqual(report["decoded"], decoded)
                self.assertTrue(any(problem in p for p in report["problems"]), report["problems"])


class ReplyFrameTest(unittest.TestCase):
    def test_replies_carry_the_fields_the_program_reads(self):
        query = protocol.reply_frame(72, 1, "center", ("127.0.0.21", 9101))
        self.assertEqual(struct.unpack_from("<H", query, 20)[0], 73)
        self.assertEqual(query[22], 1)
        self.assertEqual(query[39:43], bytes([127, 0, 0, 21]))
        self.assertEqual(struct.unpack_from("<H", query, 43)[0], 9101)
        login = protocol.reply_frame(76, 0, "user")
        self.assertEqual((struct.unpack_from("<H", login, 20)[0], login[22]), (77, 0))
        register = protocol.reply_frame(1, 1, "center")
        self.assertEqual(struct.unpack_from("<H", register, 20)[0], 2)
        for frame in (query, login, register):
            self.assertEqual(frame[:2], b"\x01\x01")


GOOD_HEAD = (b"POST /player_client_log_update HTTP/1.1\r\n"
             b"Host: 127.0.0.2:8080\r\n"
             b"User-Agent: Mozilla/5.0 (Windows NT 5.1; rv:12.0) Gecko/20100101 Firefox/12.0\r\n"
             b"Accept: */*\r\n"
             b"Content-Type: multipart/form-data; boundary=---------------------------7d82751e2bc0858\r\n"
             b"Content-Length: 213")
GOOD_BODY = (b"-----------------------------7d82751e2bc0858\r\n"
             b"Content-Type: application/octet-stream\r\n"
             b'Content-Disposition: form-data; name="file"; filename="netcheck3.log"\r\n'
             b"\r\n"
             b"O\x00K\x00"
             b"\r\n-----------------------------7d82751e2bc0858--\r\n")
GOOD_REQUEST = GOOD_HEAD + b"\r\n\r\n" + GOOD_BODY


class UploadCheckTest(unittest.TestCase):
    def test_fixed_body_bytes_are_209(self):
        self.assertEqual(upload.FIXED_BODY_BYTES, 209)
        self.assertEqual(len(GOOD_BODY), 213)

    def test_exact_request_is_accepted(self):
        check, report = upload.check_upload(GOOD_HEAD, GOOD_BODY)
        self.assertEqual(check.problems, [])
        self.assertEqual((report, check.host, check.content_length), (b"O\x00K\x00", "127.0.0.2:8080", 213))

    def test_empty_report_is_accepted_with_length_209(self):
        body = GOOD_BODY.replace(b"O\x00K\x00", b"")
        check, report = upload.check_upload(GOOD_HEAD.replace(b"213", b"209"), body)
        self.assertEqual((check.problems, report), ([], b""))

    def test_faults_are_reported(self):
        boundary_line = b"-----------------------------7d82751e2bc0858\r\n"
        cases = [  # (name, head, body, text expected in a problem, report still found)
            ("Content-Length one too many", GOOD_HEAD.replace(b"213", b"214"), GOOD_BODY,
             "Content-Length is 214 but the body has 213", True),
            ("boundary line missing", GOOD_HEAD.replace(b"213", b"167"),
             GOOD_BODY.replace(boundary_line, b"", 1), "body line 1", True),
            ("closing line missing", GOOD_HEAD.replace(b"213", b"163"), GOOD_BODY[:-50],
             "does not end with", False),
            ("headers out of order", GOOD_HEAD.replace(b"Accept: */*\r\n", b"").replace(
                b"Host: 127.0.0.2:8080\r\n", b"Host: 127.0.0.2:8080\r\nAccept: */*\r\n"),
             GOOD_BODY, "in this order", True),
            ("extra header", GOOD_HEAD + b"\r\nConnection: close", GOOD_BODY, "in this order", True),
            ("header name case", GOOD_HEAD.replace(b"Host:", b"host:"), GOOD_BODY, "in this order", True),
            ("HTTP/1.0", GOOD_HEAD.replace(b"HTTP/1.1", b"HTTP/1.0"), GOOD_BODY, "request line", True),
            ("other user agent", GOOD_HEAD.replace(b"rv:12.0", b"rv:13.0"), GOOD_BODY, "User-Agent", True),
            ("other file name", GOOD_HEAD, GOOD_BODY.replace(b"netcheck3", b"netcheck4"),
             "body line 3", True),
            ("Content-Length with leading zero", GOOD_HEAD.replace(b"213", b"0213"), GOOD_BODY,
             "plain decimal", True),
            ("odd report length", GOOD_HEAD.replace(b"213", b"212"),
             GOOD_BODY.replace(b"O\x00K\x00", b"O\x00K"), "UTF-16", True),
            ("byte-order mark", GOOD_HEAD.replace(b"213", b"215"),
             GOOD_BODY.replace(b"O\x00K\x00", b"\xff\xfeO\x00K\x00"), "byte-order mark", True),
        ]
        for name, head, body, problem, report_found in cases:
            with self.subTest(name):
                check, report = upload.check_upload(head, body)
                self.assertTrue(any(problem in p for p in check.problems), check.problems)
                self.assertEqual(report is not None, report_found)


def http_exchange(endpoint: tuple, request: bytes, timeout: float = 5.0) -> bytes:
    """Sends a request and reads until the server closes."""
    with socket.create_connection(endpoint, timeout=timeout) as conn:
        conn.sendall(request)
        data = b""
        while chunk := conn.recv(65536):
            data += chunk
        return data


def list_request(query: str = "key=123456") -> bytes:
    target = "/Browser/check_iplist.png" + (f"?{query}" if query else "")
    return f"GET {target} HTTP/1.1\r\nHost: lab\r\nAccept: */*\r\n\r\n".encode()


def endpoint_of(text: str) -> tuple[str, int]:
    address, port = text.split(":")
    return address, int(port)


class LabCase(unittest.TestCase):
    """Starts a lab for a scenario and stops it (checking the exit code) afterwards."""

    def start_lab(self, scenario: dict) -> RunningLab:
        lab = RunningLab(scenario)
        self.addCleanup(lambda: self.assertEqual(lab.stop(), 0))
        return lab


class WebServerTest(LabCase):
    def setUp(self):
        self.port = free_port("127.0.0.2", TCP)
        self.lab = self.start_lab({"key": "tovmarek", "web": {
            "address": "127.0.0.2", "port": self.port,
            "list": {"center": ["127.0.0.11:9001", "127.0.0.12:9002"],
                     "user": ["127.0.0.21:9101"]}}})
        self.endpoint = ("127.0.0.2", self.port)

    def test_list_is_served_encrypted(self):
        answer = http_exchange(self.endpoint, list_request("key=-1234567"))
        head, _, body = answer.partition(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        self.assertEqual(lines[0], b"HTTP/1.1 200 OK")
        self.assertIn(b"Content-Type: application/octet-stream", lines)
        self.assertIn(b"Content-Length: %d" % len(body), lines)
        self.assertEqual(rc4.rc4_crypt(b"tovmarek", body),
                         b"127.0.0.11:9001\r\n127.0.0.12:9002\r\n---\r\n127.0.0.21:9101\r\n")
        request = self.lab.wait_records("requests.jsonl", 1)[0]
        self.assertEqual((request["method"], request["path"], request["query"]),
                         ("GET", "/Browser/check_iplist.png", "key=-1234567"))

    def test_bad_keys_and_other_paths_are_refused(self):
        cases = [(list_request(""), b"400"), (list_request("key="), b"400"),
                 (list_request("key=abc"), b"400"), (list_request("key=12x"), b"400"),
                 (list_request("other=1"), b"400"),
                 (b"GET /index.html HTTP/1.1\r\nHost: lab\r\n\r\n", b"404"),
                 (b"POST /Browser/check_iplist.png?key=1 HTTP/1.1\r\nHost: lab\r\n\r\n", b"404")]
        for request, status in cases:
            with self.subTest(request=request):
                answer = http_exchange(self.endpoint, request)
                self.assertTrue(answer.startswith(b"HTTP/1.1 " + status), answer[:40])

    def send_upload(self, request: bytes) -> None:
        """Like the program: one send, close at once, read nothing."""
        with socket.create_connection(self.endpoint, timeout=5) as conn:
            conn.sendall(request)

    def test_uploads_are_checked_and_stored_in_order(self):
        self.send_upload(GOOD_REQUEST)
        self.lab.wait_records("uploads.jsonl", 1)
        self.send_upload(GOOD_REQUEST.replace(b"Content-Length: 213", b"Content-Length: 300"))
        first, second = self.lab.wait_records("uploads.jsonl", 2)
        self.assertEqual({k: first[k] for k in ("n", "ok", "problems", "host", "content_length",
                                                "report_bytes", "file")},
                         {"n": 1, "ok": True, "problems": [], "host": "127.0.0.2:8080",
                          "content_length": 213, "report_bytes": 4, "file": "uploads/0001.bin"})
        self.assertEqual(self.lab.read_state_file("uploads/0001.bin"), b"O\x00K\x00")
        self.assertEqual((second["n"], second["ok"], second["file"]), (2, False, "uploads/0002.bin"))
        self.assertIn("Content-Length is 300 but the body has 213 bytes", second["problems"])
        self.assertEqual(self.lab.read_state_file("uploads/0002.bin"), b"O\x00K\x00")

    def test_upload_is_answered_when_the_client_waits(self):
        answer = http_exchange(self.endpoint, GOOD_REQUEST)
        self.assertTrue(answer.startswith(b"HTTP/1.1 200 OK\r\n"))
        self.assertTrue(answer.endswith(b"\r\n\r\n"))
        self.assertTrue(self.lab.wait_records("uploads.jsonl", 1)[0]["ok"])


class WebBehaviourTest(LabCase):
    def start_web(self, **web) -> tuple[RunningLab, tuple]:
        port = free_port("127.0.0.3", TCP)
        lab = self.start_lab({"key": "k3y", "web": {"address": "127.0.0.3", "port": port,
                                                    "list_text": "A\nB\r---\rC", **web}})
        return lab, ("127.0.0.3", port)

    def test_list_text_is_sent_verbatim(self):
        _, endpoint = self.start_web()
        body = http_exchange(endpoint, list_request()).partition(b"\r\n\r\n")[2]
        self.assertEqual(rc4.rc4_crypt(b"k3y", body), b"A\nB\r---\rC")

    def test_error_answers_the_status(self):
        _, endpoint = self.start_web(behaviour="error", status=404)
        self.assertTrue(http_exchange(endpoint, list_request()).startswith(b"HTTP/1.1 404 "))

    def test_lists_serve_one_list_per_download_then_the_last(self):
        _, endpoint = self.start_web(lists=[{"center": ["A"]}, {"center": ["A", "B"]}])
        bodies = [http_exchange(endpoint, list_request()).partition(b"\r\n\r\n")[2]
                  for _ in range(3)]
        self.assertEqual([rc4.rc4_crypt(b"k3y", body) for body in bodies],
                         [b"A\r\n---\r\n", b"A\r\nB\r\n---\r\n", b"A\r\nB\r\n---\r\n"])

    def test_truncated_announces_the_whole_body_and_sends_the_cut(self):
        _, endpoint = self.start_web(behaviour="truncated", cut=3)
        head, _, body = http_exchange(endpoint, list_request()).partition(b"\r\n\r\n")
        self.assertIn(b"Content-Length: 9\r\n", head + b"\r\n")
        self.assertEqual(rc4.rc4_crypt(b"k3y", body), b"A\nB")

    def test_chunked_bodies_end_with_or_without_the_final_chunk(self):
        for behaviour, ending in (("chunked", b"0\r\n\r\n"), ("chunked_cut", b"\r\n")):
            with self.subTest(behaviour):
                _, endpoint = self.start_web(behaviour=behaviour)
                head, _, body = http_exchange(endpoint, list_request()).partition(b"\r\n\r\n")
                self.assertIn(b"Transfer-Encoding: chunked", head)
                self.assertNotIn(b"Content-Length", head)
                self.assertTrue(body.endswith(ending))
                self.assertEqual(body.endswith(b"0\r\n\r\n"), behaviour == "chunked")
                plain, rest = b"", body
                while rest and not rest.startswith(b"0\r\n"):
                    size, _, rest = rest.partition(b"\r\n")
                    plain, rest = plain + rest[:int(size, 16)], rest[int(size, 16) + 2:]
                self.assertEqual(rc4.rc4_crypt(b"k3y", plain), b"A\nB\r---\rC")

    def test_gzip_bodies_cut_or_broken_do_not_decode(self):
        _, endpoint = self.start_web(behaviour="gzip_cut", cut="60%")
        head, _, body = http_exchange(endpoint, list_request()).partition(b"\r\n\r\n")
        length = int(re.search(rb"Content-Length: (\d+)", head).group(1))
        self.assertIn(b"Content-Encoding: gzip", head)
        self.assertEqual(len(body), length * 60 // 100)
        _, endpoint = self.start_web(behaviour="gzip_broken")
        head, _, body = http_exchange(endpoint, list_request()).partition(b"\r\n\r\n")
        self.assertIn(b"Content-Encoding: gzip", head)
        self.assertNotIn(b"Content-Length", head)
        with self.assertRaises((EOFError, OSError, zlib.error)):
            gzip.decompress(body)

    def test_requests_record_the_asked_encoding(self):
        lab, endpoint = self.start_web()
        request = list_request().replace(b"\r\n\r\n", b"\r\nAccept-Encoding: identity\r\n\r\n")
        http_exchange(endpoint, request)
        http_exchange(endpoint, list_request())
        records = lab.wait_records("requests.jsonl", 2)
        self.assertEqual([r["accept_encoding"] for r in records], ["identity", None])

    def test_close_answers_nothing(self):
        lab, endpoint = self.start_web(behaviour="close")
        self.assertEqual(http_exchange(endpoint, list_request()), b"")
        self.assertIsNone(lab.wait_records("requests.jsonl", 1)[0]["status"])

    def test_slow_spreads_the_body_over_the_delay(self):
        _, endpoint = self.start_web(behaviour="slow", delay=1.0)
        started = time.monotonic()
        body = http_exchange(endpoint, list_request()).partition(b"\r\n\r\n")[2]
        self.assertGreaterEqual(time.monotonic() - started, 0.8)
        self.assertEqual(rc4.rc4_crypt(b"k3y", body), b"A\nB\r---\rC")

    def test_answer_waits_for_the_delay(self):
        _, endpoint = self.start_web(delay=0.6)
        started = time.monotonic()
        self.assertTrue(http_exchange(endpoint, list_request()).startswith(b"HTTP/1.1 200 OK"))
        self.assertGreaterEqual(time.monotonic() - started, 0.5)

    def test_upload_error_answers_the_status_and_keeps_the_upload(self):
        lab, endpoint = self.start_web(upload="error", upload_status=503)
        self.assertTrue(http_exchange(endpoint, GOOD_REQUEST).startswith(b"HTTP/1.1 503 "))
        self.assertTrue(lab.wait_records("uploads.jsonl", 1)[0]["ok"])

    def test_silent_upload_is_kept_and_never_answered(self):
        lab, endpoint = self.start_web(upload="silent")
        conn = socket.create_connection(endpoint, timeout=1.0)
        self.addCleanup(conn.close)
        conn.sendall(GOOD_REQUEST)
        conn.shutdown(socket.SHUT_WR)  # the whole request is sent, as the program does
        self.assertTrue(lab.wait_records("uploads.jsonl", 1)[0]["ok"])
        with self.assertRaises(socket.timeout):
            conn.recv(4096)
        # The held connection does not keep the lab from stopping.
        started = time.monotonic()
        self.assertEqual(lab.stop(), 0)
        self.assertLess(time.monotonic() - started, 3.0)

    def test_stall_sends_headers_and_then_nothing(self):
        lab, endpoint = self.start_web(behaviour="stall")
        with socket.create_connection(endpoint, timeout=1.0) as conn:
            conn.sendall(list_request())
            head = conn.recv(4096)
            self.assertTrue(head.startswith(b"HTTP/1.1 200 OK"))
            self.assertTrue(head.endswith(b"\r\n\r\n"))
            with self.assertRaises(socket.timeout):
                conn.recv(4096)
        # The lab still stops promptly while a stalled connection stays open.
        stalled = socket.create_connection(endpoint, timeout=1.0)
        self.addCleanup(stalled.close)
        stalled.sendall(list_request())
        stalled.recv(4096)
        started = time.monotonic()
        self.assertEqual(lab.stop(), 0)
        self.assertLess(time.monotonic() - started, 3.0)


def exchange(request: bytes, server: tuple, timeout: float = 2.0) -> tuple[bytes, tuple] | None:
    """Sends one datagram from a fresh socket, like the program; the first answer or None."""
    with socket.socket(socket.AF_INET, UDP) as sock:
        sock.bind(("127.0.0.1", 0))
        sock.settimeout(timeout)
        sock.sendto(request, server)
        try:
            return sock.recvfrom(2048)
        except socket.timeout:
            return None


CENTER_BEHAVIOURS = [  # (address, scenario entry)
    ("127.0.0.11", {"behaviour": "answer"}),
    ("127.0.0.12", {"behaviour": "fail"}),
    ("127.0.0.13", {"behaviour": "silent"}),
    ("127.0.0.14", {"behaviour": "late", "delay": 1.0}),
    ("127.0.0.15", {"behaviour": "other_address", "from": "127.0.0.99"}),
    ("127.0.0.16", {"behaviour": "data_frame", "kid": 77, "payload": "abcdef"}),
    ("127.0.0.17", {"behaviour": "bad_crc"}),
    ("127.0.0.18", {"behaviour": "unknown", "unknown_command": 5}),
    ("127.0.0.19", {"behaviour": "garbage", "garbage_length": 30}),
    ("127.0.0.20", {"behaviour": "truncated"}),
    ("127.0.0.30", {"behaviour": "truncated", "cut": 4}),
    ("127.0.0.31", {"behaviour": "flood", "rate": 50, "duration": 1}),
    ("127.0.0.34", {"behaviour": "frame", "frame_hex": "02"}),
]


class UdpServerTest(LabCase):
    @classmethod
    def setUpClass(cls):
        user = {"address": "127.0.0.21", "port": free_port("127.0.0.21", UDP)}
        cls.user = (user["address"], user["port"])
        centers = [{"address": a, "port": free_port(a, UDP), **entry}
                   for a, entry in CENTER_BEHAVIOURS]
        cls.center = {a: (a, c["port"]) for (a, _), c in zip(CENTER_BEHAVIOURS, centers)}
        cls.lab = RunningLab({"web": {"address": "127.0.0.2", "port": 0}, "center": centers,
                              "user": [user, {"address": "127.0.0.22", "behaviour": "fail"}]})

    @classmethod
    def tearDownClass(cls):
        assert cls.lab.stop() == 0

    def answer_frame(self, center: str, command: int) -> bytes:
        answer = exchange(request_datagram(command), self.center[center])
        self.assertIsNotNone(answer)
        self.assertEqual(answer[1], self.center[center])
        return open_reply(answer[0])

    def test_register_query_login_are_answered(self):
        register = self.answer_frame("127.0.0.11", 1)
        self.assertEqual(struct.unpack_from("<H", register, 20)[0], 2)
        query = self.answer_frame("127.0.0.11", 72)
        self.assertEqual(struct.unpack_from("<H", query, 20)[0], 73)
        self.assertEqual(query[22], 1)
        self.assertEqual(query[39:43], bytes([127, 0, 0, 21]))
        self.assertEqual(struct.unpack_from("<H", query, 43)[0], self.user[1])
        login_answer = exchange(request_datagram(76), self.user)
        self.assertEqual(login_answer[1], self.user)
        login = open_reply(login_answer[0])
        self.assertEqual((struct.unpack_from("<H", login, 20)[0], login[22]), (77, 1))

    def test_received_requests_are_logged_in_order(self):
        target = self.center["127.0.0.11"]
        sent = [request_datagram(1), request_datagram(72)]
        with socket.socket(socket.AF_INET, UDP) as sock:
            sock.bind(("127.0.0.1", 0))
            for datagram in sent:
                sock.sendto(datagram, target)
            source = "127.0.0.1:%d" % sock.getsockname()[1]
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                mine = [r for r in self.lab.records("datagrams.jsonl") if r["from"] == source]
                if len(mine) == 2:
                    break
                time.sleep(0.02)
        self.assertEqual([r["raw"] for r in mine], [d.hex() for d in sent])
        self.assertEqual([r["command"] for r in mine], [1, 72])
        for record in mine:
            self.assertEqual((record["server"], record["address"], record["decoded"],
                              record["problems"]), ("center", "127.0.0.11:%d" % target[1], True, []))
        replies = [r for r in self.lab.records("sent.jsonl") if r["to"] == source]
        self.assertEqual(len(replies), 2)
        self.assertEqual({r["command"] for r in replies}, {2, 73})

    def test_fail_answers_with_result_zero(self):
        query = self.answer_frame("127.0.0.12", 72)
        self.assertEqual((struct.unpack_from("<H", query, 20)[0], query[22]), (73, 0))
        self.assertEqual(struct.unpack_from("<H", self.answer_frame("127.0.0.12", 1), 20)[0], 2)
        login = open_reply(exchange(request_datagram(76), ("127.0.0.22", self.user_port(1)))[0])
        self.assertEqual((struct.unpack_from("<H", login, 20)[0], login[22]), (77, 0))

    def user_port(self, index: int) -> int:
        return int(self.lab.listening()["user"][index].split(":")[1])

    def test_silent_never_answers_but_logs(self):
        self.assertIsNone(exchange(request_datagram(1), self.center["127.0.0.13"], timeout=0.5))
        logged = [r for r in self.lab.records("datagrams.jsonl")
                  if r["address"].startswith("127.0.0.13:")]
        self.assertEqual(logged[-1]["command"], 1)

    def test_late_answers_after_the_delay(self):
        started = time.monotonic()
        answer = exchange(request_datagram(72), self.center["127.0.0.14"], timeout=3)
        self.assertGreaterEqual(time.monotonic() - started, 0.9)
        self.assertEqual(struct.unpack_from("<H", open_reply(answer[0]), 20)[0], 73)

    def test_flood_repeats_the_valid_reply_at_the_rate(self):
        with socket.socket(socket.AF_INET, UDP) as sock:
            sock.bind(("127.0.0.1", 0))
            sock.settimeout(2)
            sock.sendto(request_datagram(1), self.center["127.0.0.31"])
            times = []
            while len(times) < 50:
                datagram, _ = sock.recvfrom(2048)
                self.assertEqual(struct.unpack_from("<H", open_reply(datagram), 20)[0], 2)
                times.append(time.monotonic())
            sock.settimeout(0.5)
            self.assertRaises(socket.timeout, sock.recvfrom, 2048)
        self.assertGreater(times[-1] - times[0], 0.7)  # spread over the second, not a burst

    def test_other_address_answers_from_the_given_address(self):
        datagram, sender = exchange(request_datagram(1), self.center["127.0.0.15"])
        self.assertEqual(sender[0], "127.0.0.99")
        self.assertEqual(struct.unpack_from("<H", open_reply(datagram), 20)[0], 2)

    def test_data_frames_with_good_and_bad_checksum(self):
        good = open_reply(exchange(request_datagram(1), self.center["127.0.0.16"])[0])
        self.assertNotEqual(good[0], 1)
        self.assertTrue(framing.check_data_frame(good))
        self.assertEqual(struct.unpack_from("<IH", good, 30), (77, 6))
        self.assertEqual(good[36:], b"abcdef")
        bad = open_reply(exchange(request_datagram(1), self.center["127.0.0.17"])[0])
        self.assertNotEqual(bad[0], 1)
        self.assertGreaterEqual(len(bad), 36)
        self.assertFalse(framing.check_data_frame(bad))

    def test_unknown_command_number(self):
        self.assertEqual(struct.unpack_from("<H", self.answer_frame("127.0.0.18", 72), 20)[0], 5)

    def test_garbage_and_truncated_answers(self):
        # Half of a query answer: its 48-byte frame travels in 53 to 60 bytes.
        cases = [("127.0.0.19", lambda n: n == 30), ("127.0.0.20", lambda n: 26 <= n <= 30),
                 ("127.0.0.30", lambda n: n == 4)]
        for address, length_ok in cases:
            with self.subTest(address):
                datagram, _ = exchange(request_datagram(72), self.center[address])
                self.assertTrue(length_ok(len(datagram)), len(datagram))

    def test_a_given_frame_comes_in_a_valid_envelope(self):
        datagram, _ = exchange(request_datagram(1), self.center["127.0.0.34"])
        plain, offset = framing.unwrap_datagram(datagram)
        self.assertTrue(framing.envelope_checksum_holds(plain))
        self.assertEqual(plain[offset:], b"\x02")

    def test_wrong_requests_are_logged_with_problems_and_not_answered(self):
        self.assertIsNone(exchange(request_datagram(76), self.center["127.0.0.11"], timeout=0.5))
        self.assertIsNone(exchange(b"\x01\x02", self.user, timeout=0.5))
        records = self.lab.records("datagrams.jsonl")
        login_to_center = [r for r in records if r["command"] == 76 and r["server"] == "center"]
        self.assertIn("command 76 is not a center server request", login_to_center[-1]["problems"])
        short = [r for r in records if r["raw"] == "0102"]
        self.assertEqual((short[-1]["decoded"], short[-1]["server"]), (False, "user"))

    def test_default_list_names_the_lab_servers(self):
        listening = self.lab.listening()
        body = http_exchange(endpoint_of(listening["web"]), list_request()).partition(b"\r\n\r\n")[2]
        expected = "".join(line + "\r\n" for line in
                           [*listening["center"], "---", *listening["user"]])
        self.assertEqual(rc4.rc4_crypt(b"tovmarek", body).decode(), expected)


class ReplyCopiesTest(LabCase):
    def test_answers_come_repeated_from_the_given_port(self):
        port, reply_port = free_port("127.0.0.32", UDP), free_port("127.0.0.33", UDP)
        self.start_lab({"center": [{"address": "127.0.0.32", "port": port,
                                    "from_port": reply_port, "repeat": 2}]})
        with socket.socket(socket.AF_INET, UDP) as sock:
            sock.bind(("127.0.0.1", 0))
            sock.settimeout(2)
            sock.sendto(request_datagram(1), ("127.0.0.32", port))
            answers = [sock.recvfrom(2048) for _ in range(2)]
        for datagram, sender in answers:
            self.assertEqual(sender, ("127.0.0.32", reply_port))
            self.assertEqual(struct.unpack_from("<H", open_reply(datagram), 20)[0], 2)


class LifecycleTest(unittest.TestCase):
    def test_stops_cleanly_on_either_signal(self):
        for signal_number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signal_number):
                lab = RunningLab({"center": [{"address": "127.0.0.11"}], "web": {}})
                self.assertTrue(os.path.isdir(lab.state_dir))
                self.assertEqual(lab.stop(signal_number), 0)

    def test_bad_scenario_is_refused(self):
        for scenario in ({"center": [{"behaviour": "dance"}]}, {"web": {"colour": 1}}, [1],
                         {"web": {"list_text": "\u4e2d"}}, {"web": {"upload": "maybe"}}):
            with self.subTest(scenario=scenario):
                with self.assertRaises(RuntimeError) as raised:
                    RunningLab(scenario)
                self.assertIn("cannot start", str(raised.exception))


if __name__ == "__main__":
    unittest.main()
