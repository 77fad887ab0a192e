"""Runs the real program under Wine and reads its window through the test driver.

The tests run inside scripts/wine-session.sh, which provides WINE, WINEPREFIX and DISPLAY;
ctest passes the paths of the program and the driver in MENDURO_EXE and MENDURO_DRIVER.
"""
import json
import os
import subprocess
import time

WINE = os.environ.get('WINE', '/usr/lib/wine/wine64')
EXE = os.environ.get('MENDURO_EXE', '')
DRIVER = os.environ.get('MENDURO_DRIVER', '')
ARTIFACTS = os.environ.get('MENDURO_ARTIFACTS', '/tmp/menduro-artifacts')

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
    """The driver process: one command line in, one JSON line out."""

    def __init__(self):
        self._process = subprocess.Popen(
            [WINE, DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL)

    def __call__(self, *words):
        line = ' '.join(str(w) for w in words) + '\n'
        self._process.stdin.write(line.encode('utf-8'))
        self._process.stdin.flush()
        answer = self._process.stdout.readline()
        if not answer:
            raise DriverError(f'driver ended during: {line.strip()}')
        result = json.loads(answer.decode('utf-8'))
        if not result.get('ok'):
            raise DriverError(f'{line.strip()}: {result.get("error")}')
        return result

    def close(self):
        if self._process.poll() is None:
            try:
                self._process.stdin.close()
                self._process.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self._process.kill()


class Program:
    """menduro.exe running under Wine, with a driver attached to its window."""

    def __init__(self):
        self.process = subprocess.Popen([WINE, EXE], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.driver = Driver()
        self.driver('wait', 20000)

    def state(self):
        return self.driver('state')

    def wait_for(self, predicate, timeout=10.0, what='condition'):
        """Polls the window state until predicate(state) holds; returns that state."""
        deadline = time.monotonic() + timeout
        while True:
            state = self.state()
            if predicate(state):
                return state
            if time.monotonic() > deadline:
                raise AssertionError(f'timed out waiting for {what}; last state: {state}')
            time.sleep(0.1)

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
            self.process.wait()


def to_windows_path(path):
    """A Linux path as Wine's drive Z: sees it."""
    return 'Z:' + os.path.abspath(path).replace('/', '\\')
