"""Runs the real program under Wine and reads its window through the test driver.

The tests run inside scripts/wine-session.sh, which provides WINE, WINEPREFIX and DISPLAY;
ctest passes the paths of the program and the driver in MENDURO_EXE and MENDURO_DRIVER.

Under load a start of a Wine program now and then hangs before its window shows, and a
program killed then can leave the session unable to show any later window. So a program
whose window is not shown within WINDOW_WAIT_MS is ended, the session is replaced (a fresh
copy of the template prefix, a new display) and the start is tried once more.
"""
import atexit
import ctypes
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

WINE = os.environ.get('WINE', '/usr/lib/wine/wine64')
EXE = os.environ.get('MENDURO_EXE', '')
DRIVER = os.environ.get('MENDURO_DRIVER', '')
PROBE = os.environ.get('MENDURO_PROBE', '')
FLOOR = os.path.join(os.path.dirname(PROBE), 'floor_window.exe')
ARTIFACTS = os.environ.get('MENDURO_ARTIFACTS', '/tmp/menduro-artifacts')
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
SETTINGS_KEY = r'HKEY_CURRENT_USER\Software\Orvane\Menduro'
WINDOW_WAIT_MS = 60000
# menduro.exe exits with 1 when it cannot create its window. Under Wine that happens when the
# session's desktop process failed to start (a busy machine now and then): the session is at
# fault, like a start that hangs, and the start is tried again in a fresh one.
WINDOW_NOT_CREATED = 1
ANSWER_LIMIT_S = 120  # a driver command (other than wait) that takes longer is hung

# The fourteen rows of the result list: description and importance.
LIST_ROWS = [
    ('影音检测', ''), ('当前版本', '一般'), ('安装目录', '一般'), ('缓存目录', '重要'),
    ('后台存活', '重要'), ('后台通讯', '重要'), ('中心服务器', '重要'), ('用户服务器', '重要'),
    ('', ''), ('系统检测', ''), ('系统版本', '一般'), ('磁盘空间', '一般'),
    ('LSP劫持', '一般'), ('安全软件', '一般'),
]


class DriverError(RuntimeError):
    pass


class Driver:
    """The driver process: one command line in, one JSON line out. A command that gets no
    answer in time ends the driver, whose later answers could no longer be matched."""

    def __init__(self):
        self._process = subprocess.Popen(
            [WINE, DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, bufsize=0)
        self._buffer = b''

    def __call__(self, *words):
        line = ' '.join(str(w) for w in words) + '\n'
        limit = ANSWER_LIMIT_S
        if words[0] == 'wait':
            limit += int(words[1]) / 1000
        try:
            self._process.stdin.write(line.encode('utf-8'))
            answer = self._read_line(limit)
        except (OSError, ValueError):
            answer = b''
        if not answer:
            raise DriverError(f'driver ended during: {line.strip()}')
        result = json.loads(answer.decode('utf-8'))
        if not result.get('ok'):
            raise DriverError(f'{line.strip()}: {result.get("error")}')
        return result

    def _read_line(self, limit):
        deadline = time.monotonic() + limit
        stdout = self._process.stdout
        while b'\n' not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([stdout], [], [], left)[0]:
                self._end()
                raise DriverError(f'the driver gave no answer within {limit:.0f} s')
            chunk = os.read(stdout.fileno(), 1 << 16)
            if not chunk:
                return b''
            self._buffer += chunk
        answer, _, self._buffer = self._buffer.partition(b'\n')
        return answer

    def _end(self):
        if self._process.poll() is None:
            self._process.kill()
        self._process.wait()
        self._process.stdin.close()
        self._process.stdout.close()

    def close(self):
        if self._process.poll() is None:
            try:
                self._process.stdin.close()
                self._process.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                pass
        self._end()


def prefix_path(*parts):
    """A path inside the session's Wine prefix."""
    return os.path.join(os.environ['WINEPREFIX'], *parts)


def write_settings(values):
    """Sets the program's settings (REG_SZ values) in the session's prefix."""
    lines = ['Windows Registry Editor Version 5.00', '', f'[{SETTINGS_KEY}]']
    for name, value in values.items():
        escaped = value.replace('\\', '\\\\').replace('"', '\\"')
        lines.append(f'"{name}"="{escaped}"')
    with tempfile.NamedTemporaryFile('wb', suffix='.reg', delete=False) as f:
        f.write(b'\xff\xfe' + ('\r\n'.join(lines) + '\r\n').encode('utf-16-le'))
    try:
        # Under Wine, regedit exits with 1 now and then between the tests of one session
        # (seen twice in whole test runs, the file intact); it is tried again.
        # Its errors go to a file: a Wine process it started could hold a pipe open.
        with tempfile.TemporaryFile('w+') as errors:
            for _ in range(3):
                errors.seek(0)
                errors.truncate()
                done = subprocess.run([WINE, 'regedit', '/S', f.name], stdout=subprocess.DEVNULL,
                                      stderr=errors)
                if done.returncode == 0:
                    return
                time.sleep(1)
            errors.seek(0)
            raise RuntimeError(f'regedit failed ({done.returncode}): {errors.read().strip()}')
    finally:
        os.remove(f.name)


def set_host_names(names):
    """Answers for name look-ups: {name: address, or a list of addresses}. The session's
    /etc/hosts is its own."""
    with open('/etc/hosts', 'w') as f:
        f.write('127.0.0.1 localhost\n')
        for name, addresses in names.items():
            for address in [addresses] if isinstance(addresses, str) else addresses:
                f.write(f'{address} {name}\n')


_prctl = ctypes.CDLL(None).prctl  # resolved here: a forked child must not load anything
PR_SET_PDEATHSIG = 1


def _die_with_parent():
    """Run in a child before it starts: it ends when the tests' process does."""
    _prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class _Session:
    """What the harness itself started for a replaced session."""
    replacements = 0
    xvfb = None


def _quiet(*command, timeout=120):
    try:
        subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        pass


def _start_xvfb():
    """A new Xvfb on a display it picks itself; returns the display's number."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1280x1024x24', '-nolisten',
         'tcp'], pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
    os.close(write_end)
    number = b''
    try:
        while not number.endswith(b'\n') and select.select([read_end], [], [], 30)[0]:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    finally:
        os.close(read_end)
    if not number.strip():
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError('Xvfb did not start')
    _stop_xvfb()
    _Session.xvfb = xvfb
    return number.strip().decode()


def _stop_xvfb():
    if _Session.xvfb:
        _Session.xvfb.terminate()
        _Session.xvfb.wait()
        _Session.xvfb = None


def _end_wineserver():
    _quiet('wineserver', '-k', timeout=30)
    _quiet('wineserver', '-w', timeout=30)


def _start_wineserver():
    """As the session script does: a server that lives until it is ended (one that expired
    would be started again by the next Wine program, whose pipes the prefix's services would
    then inherit), and the prefix's services started before any test program."""
    _quiet('wineserver', '-p', timeout=30)
    _quiet(WINE, 'wineboot')


def restart_wineserver():
    """A wineserver started afresh: it reads the drives, the DPI and the desktop's size when
    it starts."""
    _end_wineserver()
    _start_wineserver()


def _end_session():
    _end_wineserver()
    _stop_xvfb()


def replace_session(why):
    """Ends every Wine process of the session and starts a new session in its place: the
    prefix copied afresh from the template to the same path, and a new display when the
    session has its own Xvfb. The network namespace and its hosts file stay. What was laid
    out in the old prefix (settings, files) is gone; the old prefix is kept beside it."""
    _Session.replacements += 1
    prefix = os.environ['WINEPREFIX']
    print(f'\nharness: {why}; replacing the Wine session (a fresh prefix from the template'
          f'{", a new display" if os.environ.get("MENDURO_ON_XVFB") == "1" else ""}); '
          'what this test laid out in the old prefix is gone', file=sys.stderr, flush=True)
    _end_wineserver()
    os.rename(prefix, f'{prefix}.replaced-{_Session.replacements}')
    template = os.environ.get('MENDURO_WINE_TEMPLATE', os.path.join(ROOT, 'build',
                                                                     'wine-template'))
    subprocess.run(['cp', '-a', template, prefix], check=True)
    if os.environ.get('MENDURO_ON_XVFB') == '1':
        os.environ['DISPLAY'] = ':' + _start_xvfb()
    _start_wineserver()


def session_replacements():
    """How many times the session was replaced so far: programs and probes started before a
    replacement are gone with it."""
    return _Session.replacements


@atexit.register
def _end_replaced_session():
    """The session script ends the session it started; a replacement is ended here."""
    if _Session.replacements:
        _end_session()


class AnswerProbe:
    """Times the window's answers to WM_NULL from another process, every 50 ms while the
    window is visible, until stop(). An answer still awaited counts from when it was asked."""

    MODE, PERIOD_MS = 'latency', 50

    def __init__(self, class_name='MENDURO'):
        self._process = subprocess.Popen([WINE, PROBE, self.MODE, class_name],
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                         text=True)
        self.answers = []  # answer times in ms, one per answered WM_NULL
        self.times = []  # when each answer came (time.monotonic())
        self._last = time.monotonic()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def wait_watching(self, timeout=60.0):
        """Waits until the probe has measured the window once; False when it never did."""
        deadline = time.monotonic() + timeout
        while not self.answers:
            if time.monotonic() > deadline:
                return False
            time.sleep(0.1)
        return True

    def _read(self):
        for line in self._process.stdout:
            answer = float(line.split()[1])
            self._last = time.monotonic()
            if answer >= 0:
                self.answers.append(answer)
                self.times.append(self._last)

    def stop(self):
        """Ends the probe; returns the worst answer time in ms (a pending one included)."""
        pending = (time.monotonic() - self._last) * 1000
        if self._process.poll() is None:
            self._process.kill()
        self._process.wait()
        self._reader.join(timeout=5)
        if not self._reader.is_alive():
            self._process.stdout.close()
        return max(self.answers + [pending - 2 * self.PERIOD_MS])  # less one sampling period


class PaintProbe(AnswerProbe):
    """Times how long the window takes to paint its list again after another process
    invalidated it, every 100 ms while the window is visible. A window answers WM_NULL even
    while its painting starves; this sees what the user sees."""

    MODE, PERIOD_MS = 'paint', 100


class FloorWindow:
    """The floor program: the main window's controls and nothing else, left idle. Measured
    beside the program at the same time, it shows what the machine's load alone costs."""

    def __init__(self):
        self._process = subprocess.Popen([WINE, FLOOR], stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)

    def stop(self):
        if self._process.poll() is None:
            self._process.kill()
        self._process.wait()


class DeadNameServer:
    """A name server that reads every query and never answers, on a loopback address named
    by the session's own resolv.conf: every look-up of a name the hosts file lacks blocks."""

    def __init__(self, address='127.0.0.53'):
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._socket.bind((address, 53))
        self._swallower = threading.Thread(target=self._swallow, daemon=True)
        self._swallower.start()
        with open('/etc/resolv.conf', 'w') as f:
            f.write(f'nameserver {address}\n')

    def _swallow(self):
        try:
            while self._socket.recv(4096):  # empty once stop() shuts the socket down
                pass
        except OSError:
            pass

    def stop(self):
        with open('/etc/resolv.conf', 'w'):
            pass
        # Wakes the blocked read (Linux does so though the socket has no peer): a socket
        # closed under it would stay bound, and the next name server could not bind.
        try:
            self._socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._swallower.join(timeout=5)
        self._socket.close()


class DroppingServer:
    """A TCP server that takes no connection: it listens with backlog 0, never accepts, and
    fills its own queue, so that further connection attempts hang."""

    def __init__(self, address, port):
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind((address, port))
        self._listener.listen(0)
        self._fillers = []
        for _ in range(3):
            filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            filler.setblocking(False)
            filler.connect_ex((address, port))
            self._fillers.append(filler)

    def stop(self):
        for s in self._fillers + [self._listener]:
            s.close()


class Lab:
    """The lab's stand-in servers, started from a scenario, with what they observed."""

    def __init__(self, scenario):
        self.dir = tempfile.mkdtemp(prefix='menduro-lab-')
        path = os.path.join(self.dir, 'scenario.json')
        with open(path, 'w') as f:
            json.dump(scenario, f)
        self.state = os.path.join(self.dir, 'state')
        self._process = subprocess.Popen(
            [sys.executable, os.path.join(ROOT, 'lab', 'lab.py'), path, self.state],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self._process.stdout.readline()
        if line.strip() != 'ready':
            self._process.kill()
            self._process.wait()
            problem = self._process.stderr.read()
            self.stop()
            raise RuntimeError(f'lab did not start: {line!r} {problem}')

    def _records(self, name):
        path = os.path.join(self.state, name)
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [json.loads(line) for line in f if line.strip()]

    def requests(self):
        return self._records('requests.jsonl')

    def datagrams(self):
        return self._records('datagrams.jsonl')

    def uploads(self):
        """Every upload received, each with its report decoded as text."""
        uploads = self._records('uploads.jsonl')
        for upload in uploads:
            with open(os.path.join(self.state, upload['file']), 'rb') as f:
                upload['report'] = f.read().decode('utf-16-le')
        return uploads

    def stop(self):
        if self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._process.kill()
        for stream in (self._process.stdout, self._process.stderr):
            stream.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Program:
    """menduro.exe running under Wine, with a driver attached to its window.

    The executable is copied into its own folder of the prefix (C:\\menduro unless `folder`
    names another below C:\\), where it writes the downloaded server list.
    """

    def __init__(self, settings=None, folder='menduro', prepare=None):
        """`prepare`, when given, lays out what else the program needs in the prefix; like the
        settings it is laid out again in a session that replaced a failed one."""
        # The first program of a fresh prefix takes about 10 s to show its window, far more
        # while other sessions start beside it.
        for attempt in (1, 2):
            if settings:
                write_settings(settings)
            if prepare:
                prepare()
            self._launch(folder)
            try:
                self.driver('wait', WINDOW_WAIT_MS)
                return
            except DriverError as error:
                code = self.process.poll()
                # Never leave it running: the next program would be copied over its image.
                self.close()
                if code is not None and code != WINDOW_NOT_CREATED:
                    raise
                replace_session(f'no window within {WINDOW_WAIT_MS // 1000} s ({error})'
                                if code is None else
                                f'the program could not create its window (exit {code})')
                if attempt == 2:
                    raise
                print('harness: starting the program again', file=sys.stderr, flush=True)

    def _launch(self, folder):
        self.dir = prefix_path('drive_c', *folder.split('\\'))
        os.makedirs(self.dir, exist_ok=True)
        exe = os.path.join(self.dir, 'menduro.exe')
        shutil.copyfile(EXE, exe)
        self.process = subprocess.Popen([WINE, exe], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.driver = Driver()

    def state(self):
        return self.driver('state')

    def wait_for(self, predicate, timeout=10.0, what='condition'):
        """Polls the window state until predicate(state) holds; returns a state read after.

        One state is read piece by piece while the program runs, so the piece that made the
        predicate hold may be newer than the rest: the state returned is read afresh.
        """
        deadline = time.monotonic() + timeout
        while True:
            state = self.state()
            if predicate(state):
                return self.state()
            if time.monotonic() > deadline:
                raise AssertionError(f'timed out waiting for {what}; last state: {state}')
            time.sleep(0.1)

    def wait_log(self, text, timeout=30.0):
        """Waits until the log pane shows this text; returns the state."""
        return self.wait_for(lambda s: text in s['log'], timeout, f'log line {text!r}')

    def wait_quiet(self, quiet=1.5, timeout=60.0):
        """Waits until the log pane has not changed for `quiet` seconds.

        The driver's `menu` and `cursor` commands create a thread inside the program, which
        under Wine can deadlock a program that is busy at that moment (see the driver): call
        them only once the program is quiet.
        """
        deadline = time.monotonic() + timeout
        log, since = None, time.monotonic()
        while time.monotonic() < deadline:
            current = self.state()['log']
            if current != log:
                log, since = current, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
            time.sleep(0.1)
        raise AssertionError('the program never went quiet')

    def wait_exit(self, timeout=15.0):
        return self.process.wait(timeout=timeout)

    def screenshot(self, name):
        """Saves the window as BMP under the artifacts folder; returns (path, driver answer)."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name + '.bmp')
        answer = self.driver('screenshot', to_windows_path(path))
        return path, answer

    def close(self):
        self.driver.close()
        if self.process.poll() is None:
            self.process.kill()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            pass


def to_windows_path(path):
    """A Linux path as Wine's drive Z: sees it."""
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


# The lab as the end-to-end tests lay it out: the web server (list download and report
# upload) on 127.0.0.2:8080, center server i on 127.0.0.(11+i):(9001+i), user server j on
# 127.0.0.(21+j):(9101+j), and the maker's five host names.
WEB_ADDRESS, WEB_PORT = '127.0.0.2', 8080
HOST_NAMES = ['portal.lab.test', 'center.lab.test', 'center.lab.test.cn', 'update.lab.test',
              'stat.lab.test']
RC4_KEY = 'tovmarek'


def web(**behaviour):
    return {'address': WEB_ADDRESS, 'port': WEB_PORT, **behaviour}


def center(i, **behaviour):
    return {'address': f'127.0.0.{11 + i}', 'port': 9001 + i, **behaviour}


def user(j, **behaviour):
    return {'address': f'127.0.0.{21 + j}', 'port': 9101 + j, **behaviour}


def endpoint(server):
    return f'{server["address"]}:{server["port"]}'


def lab_settings(ip_list_host=f'{WEB_ADDRESS}:{WEB_PORT}'):
    settings = {'IpListHost': ip_list_host, 'ReportHost': f'{WEB_ADDRESS}:{WEB_PORT}'}
    settings.update({f'Domain{i}': name for i, name in enumerate(HOST_NAMES)})
    return settings


def scenario(centers=(), users=(), **web_behaviour):
    """A lab whose server list names exactly the given center and user servers."""
    return {'key': RC4_KEY,
            'web': web(list={'center': [endpoint(c) for c in centers],
                              'user': [endpoint(u) for u in users]}, **web_behaviour),
            'center': list(centers), 'user': list(users)}


def rc4(data):
    sys.path.insert(0, os.path.join(ROOT, 'lab'))
    from rc4 import rc4_crypt
    return rc4_crypt(RC4_KEY.encode(), data)


class LabCase:
    """Mix-in for unittest cases: starts a lab and the program, and stops both.

    With EXIT_BY_MENU set, the program is ended by its 退出(&X) command, so that no killed
    process stays behind in the session for the next test."""

    EXIT_BY_MENU = False
    IDM_EXIT = 105

    def start(self, lab_scenario, host_names=None, settings=None, folder='menduro',
              prepare=None):
        self.lab = Lab(lab_scenario)
        self.addCleanup(self.lab.stop)
        set_host_names(host_names if host_names is not None
                       else {HOST_NAMES[1]: '127.0.0.11'})
        self.program = Program(settings or lab_settings(), folder, prepare)
        self.addCleanup(self.program.close)
        if self.EXIT_BY_MENU:
            self.addCleanup(self._exit_by_menu, self.program)
        return self.program

    def _exit_by_menu(self, program):
        if program.process.poll() is None:
            program.driver('command', self.IDM_EXIT)
            program.wait_exit(timeout=60)

    def wait_evaluated(self, timeout=30.0):
        return self.program.wait_for(lambda s: s['button']['enabled'], timeout,
                                     'the report button to be enabled')
