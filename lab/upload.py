"""Checks of the report upload exactly as the report server expects it: the
request line, the five headers in their order, and the multipart body around
the report bytes (Content-Length = report bytes + 209)."""
from dataclasses import dataclass, field

BOUNDARY = b"---------------------------7d82751e2bc0858"
UPLOAD_PATH = "/player_client_log_update"
REQUEST_LINE = b"POST /player_client_log_update HTTP/1.1"
HEADER_NAMES = [b"Host", b"User-Agent", b"Accept", b"Content-Type", b"Content-Length"]
FIXED_HEADER_VALUES = {
    b"User-Agent": b"Mozilla/5.0 (Windows NT 5.1; rv:12.0) Gecko/20100101 Firefox/12.0",
    b"Accept": b"*/*",
    b"Content-Type": b"multipart/form-data; boundary=" + BOUNDARY,
}
PART_HEAD_LINES = [b"--" + BOUNDARY,
                   b"Content-Type: application/octet-stream",
                   b'Content-Disposition: form-data; name="file"; filename="netcheck3.log"']
PART_HEAD = b"\r\n".join(PART_HEAD_LINES) + b"\r\n\r\n"
CLOSING = b"\r\n--" + BOUNDARY + b"--\r\n"
FIXED_BODY_BYTES = len(PART_HEAD) + len(CLOSING)
UTF16LE_BOM = b"\xff\xfe"


@dataclass
class HeadCheck:
    problems: list = field(default_factory=list)
    host: str | None = None
    content_length: int | None = None


def split_header(line: bytes) -> tuple[bytes, bytes | None]:
    name, separator, value = line.partition(b": ")
    return (name, value) if separator else (line, None)


def check_header_values(headers: list, check: HeadCheck) -> None:
    for name, value in headers:
        expected = FIXED_HEADER_VALUES.get(name)
        if value is None:
            check.problems.append(f"header line {name!r} has no ': ' separator")
        elif expected is not None and value != expected:
            check.problems.append(f"{name.decode('latin-1')} is {value!r}, expected {expected!r}")
        elif name == b"Host":
            check.host = value.decode("latin-1")
            if not value:
                check.problems.append("Host is empty")
        elif name == b"Content-Length":
            check_content_length(value, check)


def check_content_length(value: bytes, check: HeadCheck) -> None:
    if value.isdigit() and str(int(value)).encode() == value:
        check.content_length = int(value)
    else:
        check.problems.append(f"Content-Length {value!r} is not a plain decimal number")


def check_head(head: bytes) -> HeadCheck:
    """Checks the request head (everything before the empty line)."""
    check = HeadCheck()
    lines = head.split(b"\r\n")
    if any(b"\n" in line or b"\r" in line for line in lines):
        check.problems.append("head has a line end other than CR LF")
    if lines[0] != REQUEST_LINE:
        check.problems.append(f"request line is {lines[0]!r}, expected {REQUEST_LINE!r}")
    headers = [split_header(line) for line in lines[1:]]
    names = [name for name, _ in headers]
    if names != HEADER_NAMES:
        check.problems.append(f"headers are {[n.decode('latin-1') for n in names]}, expected "
                              f"{[n.decode('latin-1') for n in HEADER_NAMES]} in this order")
    check_header_values(headers, check)
    return check


def part_head_problems(part_head: bytes) -> list[str]:
    lines = part_head.split(b"\r\n")
    problems = []
    if len(lines) != len(PART_HEAD_LINES):
        problems.append(f"part head has {len(lines)} lines, expected {len(PART_HEAD_LINES)}")
    for number, (line, expected) in enumerate(zip(lines, PART_HEAD_LINES), start=1):
        if line != expected:
            problems.append(f"body line {number} is {line!r}, expected {expected!r}")
    return problems


def locate_report(body: bytes) -> tuple[bytes | None, list[str]]:
    """The report bytes between part head and closing line, and any framing problems."""
    if (len(body) >= FIXED_BODY_BYTES and body.startswith(PART_HEAD)
            and body.endswith(CLOSING)):
        return body[len(PART_HEAD):-len(CLOSING)], []
    head_end = body.find(b"\r\n\r\n")
    problems = part_head_problems(body[:head_end] if head_end >= 0 else body)
    if head_end < 0:
        problems.append("body has no empty line after the part head")
    closing_at = body.rfind(b"\r\n--" + BOUNDARY)
    if closing_at < 0 or body[closing_at:] != CLOSING:
        problems.append("body does not end with CR LF, '--', the boundary, '--', CR LF")
    if head_end < 0 or closing_at < head_end + 4:
        return None, problems
    return body[head_end + 4:closing_at], problems


def report_problems(report: bytes) -> list[str]:
    problems = []
    if len(report) % 2:
        problems.append(f"report of {len(report)} bytes is not whole UTF-16 units")
    if report.startswith(UTF16LE_BOM):
        problems.append("report starts with a byte-order mark")
    return problems


def check_upload(head: bytes, body: bytes) -> tuple[HeadCheck, bytes | None]:
    """All problems of one upload (head, body, report) and the report bytes if found."""
    check = check_head(head)
    if check.content_length is not None and check.content_length != len(body):
        check.problems.append(f"Content-Length is {check.content_length} "
                              f"but the body has {len(body)} bytes")
    report, problems = locate_report(body)
    check.problems.extend(problems)
    if report is not None:
        check.problems.extend(report_problems(report))
    return check, report
