"""Checksum, mask tables and the two framing layers of the datagrams that the
program exchanges with the center and user servers.

Layers: the command frame (22-byte header with the command number, bytes 6 on
scrambled with the inner mask keyed by the frame checksum) or the data frame
(checksum at 1 over bytes 5 on, not scrambled), inside the envelope (checksum,
pad count 0..7, random padding, frame; bytes 4 on scrambled with the outer mask
keyed by the envelope checksum). All multi-byte fields are little-endian.
"""
import os
import struct

CRC_POLYNOMIAL = 0xEDB88320
FRAME_CRC_INIT = 0xFFFFFFFE
MASK_SIZE = 1024

COMMAND_FRAME_KIND = 1
COMMAND_AT = 20
COMMAND_HEADER_LENGTH = 22      # common header plus the command number
FRAME_CHECKSUM_AT = 2
FRAME_SCRAMBLED_FROM = 6
DATA_CHECKSUM_AT = 1
DATA_CHECKED_FROM = 5
DATA_HEADER_LENGTH = 36         # kind, checksum, 25 filler bytes, kid, length
ENVELOPE_HEADER_MIN = 5         # checksum and pad count
MAX_PAD_COUNT = 7


def _crc_table() -> tuple[int, ...]:
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ CRC_POLYNOMIAL if c & 1 else c >> 1
        table.append(c)
    return tuple(table)


CRC_TABLE = _crc_table()

# OuterMask: the 256 table entries laid out little-endian; InnerMask: OuterMask backwards.
OUTER_MASK = bytes((CRC_TABLE[i] >> (8 * b)) & 0xFF for i in range(256) for b in range(4))
INNER_MASK = OUTER_MASK[::-1]


def frame_crc32(data: bytes, register: int = FRAME_CRC_INIT) -> int:
    """Reflected CRC-32 with initial value 0xFFFFFFFE and no final XOR."""
    for byte in data:
        register = (register >> 8) ^ CRC_TABLE[(register ^ byte) & 0xFF]
    return register


def scramble(data: bytes, mask: bytes, key: int) -> bytes:
    """XORs byte k of `data` with mask[(key + k) mod 1024]; its own inverse."""
    return bytes(b ^ mask[(key + k) % MASK_SIZE] for k, b in enumerate(data))


def u32_at(data: bytes, offset: int) -> int:
    return struct.unpack_from("<I", data, offset)[0]


def u16_at(data: bytes, offset: int) -> int:
    return struct.unpack_from("<H", data, offset)[0]


def seal_command_frame(plain: bytes) -> bytes:
    """Checksums bytes 6 on, scrambles them with the inner mask and stores the checksum at 2."""
    tail = plain[FRAME_SCRAMBLED_FROM:]
    checksum = frame_crc32(tail)
    return (plain[:FRAME_CHECKSUM_AT] + struct.pack("<I", checksum)
            + scramble(tail, INNER_MASK, checksum))


def open_command_frame(frame: bytes) -> bytes | None:
    """The unscrambled frame when its checksum holds, else None."""
    if len(frame) < FRAME_SCRAMBLED_FROM:
        return None
    key = u32_at(frame, FRAME_CHECKSUM_AT)
    tail = scramble(frame[FRAME_SCRAMBLED_FROM:], INNER_MASK, key)
    if frame_crc32(tail) != key:
        return None
    return frame[:FRAME_SCRAMBLED_FROM] + tail


def build_data_frame(kid: int, payload: bytes, kind: int = 2,
                     filler: bytes | None = None, good_checksum: bool = True) -> bytes:
    """A data frame: kind, checksum of bytes 5 on, 25 filler bytes, kid, length, payload."""
    if kind == COMMAND_FRAME_KIND:
        raise ValueError("a data frame's kind must not be 1")
    filler = os.urandom(25) if filler is None else filler
    rest = filler + struct.pack("<IH", kid & 0xFFFFFFFF, len(payload) & 0xFFFF) + payload
    checksum = frame_crc32(rest)
    if not good_checksum:
        checksum ^= 0xA5A5A5A5
    return bytes([kind]) + struct.pack("<I", checksum) + rest


def check_data_frame(frame: bytes) -> bool:
    if len(frame) < DATA_CHECKED_FROM:
        return False
    return frame_crc32(frame[DATA_CHECKED_FROM:]) == u32_at(frame, DATA_CHECKSUM_AT)


def random_pad_count() -> int:
    return os.urandom(1)[0] % (MAX_PAD_COUNT + 1)


def wrap_datagram(frame: bytes, pad_count: int | None = None,
                  padding: bytes | None = None) -> bytes:
    """Puts the envelope around a frame; pad count and padding are random unless given."""
    pad_count = random_pad_count() if pad_count is None else pad_count
    padding = os.urandom(pad_count) if padding is None else padding
    if len(padding) != pad_count:
        raise ValueError("padding length must equal the pad count")
    run = bytes([pad_count & 0xFF]) + padding + frame
    key = frame_crc32(run)
    return struct.pack("<I", key) + scramble(run, OUTER_MASK, key)


def unwrap_datagram(datagram: bytes) -> tuple[bytes, int]:
    """(datagram with bytes 4 on unscrambled, frame offset 5 + signed pad count).

    Raises ValueError for a datagram shorter than 5 bytes."""
    if len(datagram) < ENVELOPE_HEADER_MIN:
        raise ValueError("datagram shorter than 5 bytes")
    key = u32_at(datagram, 0)
    plain = datagram[:4] + scramble(datagram[4:], OUTER_MASK, key)
    signed_pad = plain[4] - 256 if plain[4] >= 128 else plain[4]
    return plain, ENVELOPE_HEADER_MIN + signed_pad


def envelope_checksum_holds(plain: bytes) -> bool:
    """Whether the checksum at 0 is the checksum of the unscrambled bytes 4 on."""
    return frame_crc32(plain[4:]) == u32_at(plain, 0)
