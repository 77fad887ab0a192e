"""Commands exchanged with the center and user servers: the exact request
frames the program sends, the decoding and checking of a received request, and
the reply frames the servers send back."""
import struct

import framing

REGISTER, REGISTER_REPLY = 1, 2
QUERY, QUERY_REPLY = 72, 73
LOGIN, LOGIN_REPLY = 76, 77

CENTER_WORD6 = 0
USER_WORD6 = 8888
REQUESTS_BY_SERVER = {"center": (REGISTER, QUERY), "user": (LOGIN,)}
REPLY_TO = {REGISTER: REGISTER_REPLY, QUERY: QUERY_REPLY, LOGIN: LOGIN_REPLY}
WORD6_BY_SERVER = {"center": CENTER_WORD6, "user": USER_WORD6}

RESULT_AT = 22
ANNOUNCED_ADDRESS_AT = 39
ANNOUNCED_PORT_AT = 43
MAX_LISTED_DIFFERENCES = 10


def frame_header(word6: int, command: int) -> bytes:
    """Kind 1, byte 1, open checksum, the words at 6/10/14, bytes 18/19, command."""
    return struct.pack("<BBIIIIBBH", framing.COMMAND_FRAME_KIND, 1, 0,
                       word6, 0, 1, 1, 0, command)


def register_request() -> bytes:
    return frame_header(CENTER_WORD6, REGISTER) + struct.pack("<BH", 11, 1) + bytes(18)


def query_request() -> bytes:
    return frame_header(CENTER_WORD6, QUERY) + struct.pack("<BII", 11, 1, 1000) + bytes(2)


def login_request() -> bytes:
    body = (bytes(15) + struct.pack("<I", 100) + b"\x00" + bytes([1, 0, 0, 1])
            + bytes(4) + b"xp2p" + bytes(50))
    return frame_header(USER_WORD6, LOGIN) + body


# Plain request frames as the program sends them, checksum bytes (2..5) still zero.
EXPECTED_REQUESTS = {REGISTER: register_request(), QUERY: query_request(), LOGIN: login_request()}


def body_fields(command: int, frame: bytes) -> dict:
    """The request body's fields by offset, as far as the frame holds them."""
    layouts = {REGISTER: [("u8_22", "<B", 22), ("u16_23", "<H", 23)],
               QUERY: [("u8_22", "<B", 22), ("u32_23", "<I", 23), ("u32_27", "<I", 27)],
               LOGIN: [("u32_37", "<I", 37), ("u32_42", "<I", 42)]}
    fields = {}
    for name, fmt, offset in layouts.get(command, []):
        if offset + struct.calcsize(fmt) <= len(frame):
            fields[name] = struct.unpack_from(fmt, frame, offset)[0]
    if command == LOGIN and len(frame) >= 54:
        fields["text_50"] = frame[50:54].decode("latin-1")
    return fields


def header_fields(frame: bytes) -> dict:
    names = [("frame_kind", "<B", 0), ("byte1", "<B", 1), ("frame_crc", "<I", 2),
             ("word6", "<I", 6), ("word10", "<I", 10), ("word14", "<I", 14),
             ("byte18", "<B", 18), ("byte19", "<B", 19), ("command", "<H", 20)]
    return {name: struct.unpack_from(fmt, frame, offset)[0]
            for name, fmt, offset in names if offset + struct.calcsize(fmt) <= len(frame)}


def frame_differences(command: int, frame: bytes) -> list[str]:
    """How an opened request frame differs from the one the program must send."""
    expected = EXPECTED_REQUESTS[command]
    problems = []
    if len(frame) != len(expected):
        problems.append(f"command {command} frame is {len(frame)} bytes, expected {len(expected)}")
    differing = [i for i in range(min(len(frame), len(expected)))
                 if not framing.FRAME_CHECKSUM_AT <= i < framing.FRAME_SCRAMBLED_FROM
                 and frame[i] != expected[i]]
    for offset in differing[:MAX_LISTED_DIFFERENCES]:
        problems.append(f"byte {offset} is 0x{frame[offset]:02X}, expected 0x{expected[offset]:02X}")
    if len(differing) > MAX_LISTED_DIFFERENCES:
        problems.append(f"... and {len(differing) - MAX_LISTED_DIFFERENCES} more differing bytes")
    return problems


def decode_envelope(datagram: bytes, report: dict) -> bytes | None:
    """Unwraps the datagram into `report`; gives the frame or None."""
    try:
        plain, frame_offset = framing.unwrap_datagram(datagram)
    except ValueError as error:
        report["problems"].append(str(error))
        return None
    pad_count = frame_offset - framing.ENVELOPE_HEADER_MIN
    fields = report["fields"]
    fields.update(envelope_crc=framing.u32_at(plain, 0), pad_count=pad_count,
                  envelope_crc_ok=framing.envelope_checksum_holds(plain))
    if not fields["envelope_crc_ok"]:
        report["problems"].append("envelope checksum does not match bytes 4 on")
    if not 0 <= pad_count <= framing.MAX_PAD_COUNT:
        report["problems"].append(f"pad count {pad_count} is outside 0..7")
    if not framing.ENVELOPE_HEADER_MIN <= frame_offset < len(plain):
        report["problems"].append("pad count puts the frame outside the datagram")
        return None
    fields["padding"] = plain[framing.ENVELOPE_HEADER_MIN:frame_offset].hex()
    return plain[frame_offset:]


def decode_command_frame(frame: bytes, report: dict) -> bytes | None:
    fields = report["fields"]
    fields["frame_length"] = len(frame)
    fields["frame_kind"] = frame[0]
    if frame[0] != framing.COMMAND_FRAME_KIND:
        report["problems"].append(f"frame kind {frame[0]} is not a command frame")
        return None
    opened = framing.open_command_frame(frame)
    if opened is None:
        report["problems"].append("command frame checksum does not match bytes 6 on")
        return None
    if len(opened) < framing.COMMAND_HEADER_LENGTH:
        report["problems"].append(f"command frame of {len(opened)} bytes has no command number")
        return None
    return opened


def decode_request(datagram: bytes, server: str) -> dict:
    """Everything about one received datagram: decoded, command, fields, problems."""
    report = {"decoded": False, "command": None, "fields": {}, "problems": []}
    frame = decode_envelope(datagram, report)
    opened = decode_command_frame(frame, report) if frame is not None else None
    if opened is None:
        return report
    command = framing.u16_at(opened, framing.COMMAND_AT)
    report.update(decoded=True, command=command)
    report["fields"].update(header_fields(opened), frame_hex=opened.hex())
    report["fields"].update(body_fields(command, opened))
    if command not in EXPECTED_REQUESTS:
        report["problems"].append(f"command {command} is not a request")
    elif command not in REQUESTS_BY_SERVER[server]:
        report["problems"].append(f"command {command} is not a {server} server request")
    else:
        report["problems"].extend(frame_differences(command, opened))
    return report


def parse_endpoint(text: str, default_port: int = 80) -> tuple[str, int]:
    """'a.b.c.d:port' (port optional) as (address, port)."""
    address, _, port = text.partition(":")
    return address, (int(port) & 0xFFFF) if port else default_port


def reply_frame(request: int, result: int, server: str,
                announce: tuple[str, int] = ("0.0.0.0", 0)) -> bytes:
    """The plain reply frame to a request: 2 (24 bytes), 73 (48 bytes), 77 (32 bytes)."""
    reply = REPLY_TO[request]
    header = frame_header(WORD6_BY_SERVER[server], reply)
    if reply == QUERY_REPLY:
        octets = bytes(int(part) & 0xFF for part in announce[0].split("."))
        return (header + bytes([result & 0xFF]) + bytes(16) + octets
                + struct.pack("<H", announce[1] & 0xFFFF) + bytes(3))
    padding = bytes(1) if reply == REGISTER_REPLY else bytes(9)
    return header + bytes([result & 0xFF]) + padding


def unknown_command_frame(command: int, server: str) -> bytes:
    """A plain command frame whose command number the program does not know."""
    return frame_header(WORD6_BY_SERVER[server], command) + bytes([1]) + bytes(9)


def describe_reply(frame: bytes) -> dict:
    """Fields of a plain reply frame, for the sent-datagram log and for tests."""
    fields = header_fields(frame)
    if len(frame) > RESULT_AT:
        fields["result"] = frame[RESULT_AT]
    if fields.get("command") == QUERY_REPLY and len(frame) >= ANNOUNCED_PORT_AT + 2:
        octets = frame[ANNOUNCED_ADDRESS_AT:ANNOUNCED_ADDRESS_AT + 4]
        fields["announced"] = "%d.%d.%d.%d:%d" % (*octets, framing.u16_at(frame, ANNOUNCED_PORT_AT))
    return fields
