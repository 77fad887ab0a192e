"""Append-only JSON-lines files in the lab's state directory, written and
flushed line by line so that tests can read them while the lab runs."""
import json
import os
import threading
import time


class StateDir:
    def __init__(self, path: str):
        self.path = path
        os.makedirs(path, exist_ok=True)
        self._lock = threading.Lock()
        self._files = {}

    def append(self, name: str, record: dict) -> None:
        line = json.dumps(record) + "\n"
        with self._lock:
            handle = self._files.get(name)
            if handle is None:
                handle = open(os.path.join(self.path, name), "a", encoding="utf-8")
                self._files[name] = handle
            handle.write(line)
            handle.flush()

    def write_file(self, relative: str, data: bytes) -> None:
        full = os.path.join(self.path, relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as handle:
            handle.write(data)

    def close(self) -> None:
        with self._lock:
            for handle in self._files.values():
                handle.close()
            self._files.clear()


def now() -> float:
    return time.time()


def endpoint_text(endpoint: tuple) -> str:
    return f"{endpoint[0]}:{endpoint[1]}"
