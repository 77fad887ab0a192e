"""Test helper: runs lab.py as a child process on a scenario, waits for its
"ready" line, reads its state files, and stops it with a signal."""
import json
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time

LAB_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lab.py")
READY_TIMEOUT = 10.0


def free_port(address: str, kind: int) -> int:
    """A port that is free on `address` for `kind` (SOCK_STREAM or SOCK_DGRAM) right now."""
    with socket.socket(socket.AF_INET, kind) as sock:
        sock.bind((address, 0))
        return sock.getsockname()[1]


class RunningLab:
    def __init__(self, scenario: dict):
        self.temp = tempfile.TemporaryDirectory(prefix="lab-test-")
        self.state_dir = os.path.join(self.temp.name, "state", "nested")
        scenario_path = os.path.join(self.temp.name, "scenario.json")
        with open(scenario_path, "w", encoding="utf-8") as handle:
            json.dump(scenario, handle)
        self.process = subprocess.Popen(
            [sys.executable, LAB_SCRIPT, scenario_path, self.state_dir],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.wait_ready()

    def wait_ready(self) -> None:
        readable, _, _ = select.select([self.process.stdout], [], [], READY_TIMEOUT)
        line = self.process.stdout.readline() if readable else b""
        if line != b"ready\n":
            self.process.kill()
            _, errors = self.process.communicate()
            self.temp.cleanup()
            raise RuntimeError(f"lab did not get ready: {line!r} {errors.decode()}")

    def listening(self) -> dict:
        with open(os.path.join(self.state_dir, "listening.json"), encoding="utf-8") as handle:
            return json.load(handle)

    def records(self, name: str) -> list[dict]:
        path = os.path.join(self.state_dir, name)
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as handle:
            return [json.loads(line) for line in handle if line.endswith("\n")]

    def wait_records(self, name: str, count: int, timeout: float = 5.0) -> list[dict]:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.records(name)
            if len(found) >= count:
                return found
            time.sleep(0.02)
        raise AssertionError(f"{name}: fewer than {count} records after {timeout} s")

    def read_state_file(self, relative: str) -> bytes:
        with open(os.path.join(self.state_dir, relative), "rb") as handle:
            return handle.read()

    def stop(self, signal_number: int = signal.SIGTERM) -> int:
        if self.process.poll() is None:
            self.process.send_signal(signal_number)
        try:
            code = self.process.wait(10)
        finally:
            self.process.stdout.close()
            self.process.stderr.close()
            self.temp.cleanup()
        return code
