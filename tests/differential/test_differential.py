"""The C++ core against the lab's own Python code, which was written independently of it:
frames and lists built on one side are opened on the other with byte-equal results. Cases are
random from a fixed seed, so a failure repeats; MENDURO_DIFF_SEED picks another seed.

Run by ctest with the path of core_oracle in MENDURO_CORE_ORACLE."""
import os
import random
import struct
import subprocess
import sys
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'lab'))
import framing  # noqa: E402
import lab  # noqa: E402
import protocol  # noqa: E402
import rc4  # noqa: E402

ORACLE = os.environ.get('MENDURO_CORE_ORACLE', '')
SEED = int(os.environ.get('MENDURO_DIFF_SEED', '20261216'))
CASES = 1000  # per kind of case


def ask(requests):
    """The oracle's answers to a batch of request lines, each split into words."""
    text = ''.join(' '.join(str(word) for word in request) + '\n' for request in requests)
    done = subprocess.run([ORACLE], input=text, capture_output=True, text=True, timeout=300,
                          check=True)
    answers = done.stdout.splitlines()
    assert len(answers) == len(requests), done.stderr
    return [answer.split(' ') for answer in answers]


def hexed(data):
    return data.hex() or '-'


def unhexed(word):
    return b'' if word == '-' else bytes.fromhex(word)


def random_bytes(rng, low, high):
    return rng.randbytes(rng.randint(low, high))


def random_reply(rng):
    """A plain reply frame as the lab's servers send them, sometimes cut short."""
    request = rng.choice([protocol.REGISTER, protocol.QUERY, protocol.LOGIN])
    server = 'user' if request == protocol.LOGIN else 'center'
    announce = ('.'.join(str(rng.randrange(256)) for _ in range(4)), rng.randrange(65536))
    choice = rng.randrange(4)
    if choice == 0:
        frame = protocol.unknown_command_frame(rng.randrange(65536), server)
    else:
        frame = protocol.reply_frame(request, rng.choice([0, 1, rng.randrange(256)]), server,
                                     announce)
    if rng.random() < 0.3:
        frame = frame[:rng.randint(6, len(frame))]
    return frame


def random_data_frame(rng):
    return framing.build_data_frame(rng.randrange(1 << 32), random_bytes(rng, 0, 80),
                                    kind=rng.choice([0, 2, 3, 255]),
                                    good_checksum=rng.random() < 0.7)


def expected_reply_fields(plain):
    """What the core must read from a reply, worked out from the lab's description of it."""
    described = protocol.describe_reply(plain)
    if 'command' not in described:
        return ['short']
    command = described['command']
    result = -1
    if command in (protocol.QUERY_REPLY, protocol.LOGIN_REPLY):
        if 'result' not in described:
            return ['short']
        result = described['result']
    address, port = '00000000', 0
    if command == protocol.QUERY_REPLY and result == 1:
        if 'announced' not in described:
            return ['short']
        text, port = described['announced'].split(':')
        address = bytes(int(octet) for octet in text.split('.')).hex()
    return [str(command), str(result), address, str(port)]


class LabToCore(unittest.TestCase):
    """Datagrams wrapped by the lab, received by the core."""

    def test_replies_and_data_frames_open_to_the_lab_plain_bytes_and_fields(self):
        rng = random.Random(SEED)
        cases = []
        for _ in range(CASES):
            frame = random_reply(rng) if rng.random() < 0.6 else random_data_frame(rng)
            sent = framing.seal_command_frame(frame) if frame[0] == 1 else frame
            pad_count = rng.randint(0, 7)
            datagram = framing.wrap_datagram(sent, pad_count, rng.randbytes(pad_count))
            cases.append((frame, datagram))
        answers = ask([('receive', hexed(datagram)) for _, datagram in cases])
        for (frame, datagram), answer in zip(cases, answers):
            with self.subTest(datagram=datagram.hex()):
                plain, offset = framing.unwrap_datagram(datagram)
                self.assertEqual(answer[:3], ['unwrapped', str(offset), plain.hex()])
                if frame[0] == 1:
                    self.assert_reply(frame, answer[3:])
                else:
                    self.assert_data_frame(frame, answer[3:])

    def assert_reply(self, plain, answer):
        sealed = framing.seal_command_frame(plain)
        self.assertEqual(answer[:2], ['opened', sealed[:6].hex() + plain[6:].hex()])
        self.assertEqual(answer[2:], expected_reply_fields(plain))

    def assert_data_frame(self, frame, answer):
        self.assertEqual(answer[:2], ['data', 'OK' if framing.check_data_frame(frame) else 'BAD'])
        if len(frame) < framing.DATA_HEADER_LENGTH:
            self.assertEqual(answer[2:], ['short'])
            return
        kid, length = struct.unpack_from('<IH', frame, 30)
        self.assertEqual(answer[2:], [str(kid), str(length), str(len(frame) - 36)])

    def test_any_bytes_unwrap_and_open_as_in_the_lab(self):
        rng = random.Random(SEED + 1)
        datagrams = [random_bytes(rng, 0, 40) for _ in range(CASES)]
        frames = [bytes([1]) + random_bytes(rng, 0, 40) for _ in range(CASES)]
        answers = ask([('receive', hexed(d)) for d in datagrams] +
                      [('open', hexed(f)) for f in frames])
        for datagram, answer in zip(datagrams, answers):
            with self.subTest(datagram=datagram.hex()):
                if len(datagram) < framing.ENVELOPE_HEADER_MIN:
                    self.assertEqual(answer, ['refused'])
                    continue
                plain, offset = framing.unwrap_datagram(datagram)
                if not framing.ENVELOPE_HEADER_MIN <= offset <= len(datagram):
                    self.assertEqual(answer, ['refused'])
                    continue
                self.assertEqual(answer[:3], ['unwrapped', str(offset), plain.hex()])
        for frame, answer in zip(frames, answers[len(datagrams):]):
            opened = framing.open_command_frame(frame)
            self.assertEqual(answer, [opened.hex() if opened is not None else 'closed'],
                             frame.hex())


class CoreToLab(unittest.TestCase):
    """Datagrams wrapped by the core, received by the lab's servers."""

    def test_requests_are_decoded_by_the_lab_without_a_problem(self):
        rng = random.Random(SEED + 2)
        commands = [rng.choice(list(protocol.EXPECTED_REQUESTS)) for _ in range(CASES)]
        built = ask([('request', command) for command in commands])
        wrapped = ask([('wrap', rng.randrange(1 << 31), frame[0]) for frame in built])
        for command, frame, datagram in zip(commands, built, wrapped):
            with self.subTest(command=command):
                self.assertEqual(unhexed(frame[0]), protocol.EXPECTED_REQUESTS[command])
                server = 'user' if command == protocol.LOGIN else 'center'
                report = protocol.decode_request(unhexed(datagram[0]), server)
                self.assertEqual(report['problems'], [])
                self.assertEqual(report['command'], command)

    def test_any_frame_the_core_wraps_opens_in_the_lab_to_its_plain_bytes(self):
        rng = random.Random(SEED + 3)
        frames = [bytes([rng.choice([1, 1, 2, 0])]) + random_bytes(rng, 0, 120)
                  for _ in range(CASES)]
        answers = ask([('wrap', rng.randrange(1 << 31), hexed(f)) for f in frames])
        for frame, answer in zip(frames, answers):
            with self.subTest(frame=frame.hex()):
                plain, offset = framing.unwrap_datagram(unhexed(answer[0]))
                self.assertTrue(framing.envelope_checksum_holds(plain))
                self.assertIn(offset - framing.ENVELOPE_HEADER_MIN, range(8))
                received = plain[offset:]
                if frame[0] != 1 or len(frame) < framing.FRAME_SCRAMBLED_FROM:
                    self.assertEqual(received, frame)
                    continue
                opened = framing.open_command_frame(received)
                self.assertIsNotNone(opened)
                self.assertEqual(opened[6:], frame[6:])
                self.assertEqual(opened[:2], frame[:2])


def random_entry(rng):
    address = '.'.join(str(rng.randrange(256)) for _ in range(4))
    return address if rng.random() < 0.2 else f'{address}:{rng.randrange(65536)}'


def parse_lines(answer):
    """The oracle's center and user lines: a count, then that many hex words, twice."""
    center_count = int(answer[0])
    center = answer[1:1 + center_count]
    user = answer[2 + center_count:]
    assert len(user) == int(answer[1 + center_count])
    return ([unhexed(w).decode('latin-1') for w in center],
            [unhexed(w).decode('latin-1') for w in user])


class ServerList(unittest.TestCase):
    def test_lists_the_lab_serves_decrypt_and_split_into_its_entries(self):
        rng = random.Random(SEED + 4)
        cases = []
        for _ in range(CASES):
            center = [random_entry(rng) for _ in range(rng.randint(0, 6))]
            user = [random_entry(rng) for _ in range(rng.randint(0, 6))]
            key = bytes(rng.randint(1, 255) for _ in range(rng.randint(1, 16)))
            text = lab.list_text(center, user).encode('latin-1')
            cases.append((center, user, key, rc4.rc4_crypt(key, text)))
        decrypted = ask([('rc4', key.hex(), hexed(body)) for _, _, key, body in cases])
        split = ask([('list', answer[0]) for answer in decrypted])
        entries = [entry for center, user, _, _ in cases for entry in center + user]
        parts = ask([('entry', hexed(entry.encode('latin-1'))) for entry in entries])
        for (center, user, _, _), answer in zip(cases, split):
            self.assertEqual(parse_lines(answer), (center, user))
        for entry, answer in zip(entries, parts):
            address, port = protocol.parse_endpoint(entry)
            self.assertEqual(answer, [hexed(address.encode('latin-1')), str(port)], entry)

    def test_bytes_the_core_encrypts_are_decrypted_by_the_lab(self):
        rng = random.Random(SEED + 5)
        cases = [(bytes(rng.randint(1, 255) for _ in range(rng.randint(1, 32))),
                  random_bytes(rng, 0, 300)) for _ in range(CASES)]
        answers = ask([('rc4', key.hex(), hexed(data)) for key, data in cases])
        for (key, data), answer in zip(cases, answers):
            self.assertEqual(rc4.rc4_crypt(key, unhexed(answer[0])), data, key.hex())


if __name__ == '__main__':
    unittest.main()
