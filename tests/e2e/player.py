"""The player as the installation and local service checks see it, laid out in the session's
Wine prefix: installed executables with their registry keys (32-bit view), configuration
files naming the cache directory, and the background service stand-in with its table."""
import os
import shutil
import subprocess

from harness import EXE, WINE, prefix_path

STANDINS = os.path.join(os.path.dirname(EXE), 'standins')

# Generation: (registry key below HKLM\Software, executable, configuration file, label).
GENERATIONS = {
    1: ('Orvane\\OrvanePlayer', 'OrvanePlayer.exe', 'conf.db', 'V1.0'),
    2: ('Orvane\\OrvanePlayer2', 'orvaneplayerbrowser.exe', 'conf2.db', 'V2.0'),
}
VERSIONS = {1: '1.9.4.1024', 2: '2.65535.300.7'}  # of the stand-in executables


def linux_path(windows_path):
    """Where a C: path of the prefix lies."""
    assert windows_path[:3].upper() == 'C:\\', windows_path
    return prefix_path('drive_c', *windows_path[3:].split('\\'))


def install_dir(generation):
    return f'C:\\Program Files (x86)\\Orvane\\Player{generation}'


def install(generation, executable=None):
    """Installs a stand-in executable (or the named one from the stand-ins in its place) and
    points the generation's InstallExe at it."""
    key, exe_name, _, _ = GENERATIONS[generation]
    folder = install_dir(generation)
    os.makedirs(linux_path(folder), exist_ok=True)
    shutil.copyfile(os.path.join(STANDINS, executable or exe_name),
                    os.path.join(linux_path(folder), exe_name))
    reg('add', f'HKLM\\Software\\{key}', '/v', 'InstallExe', '/t', 'REG_SZ', '/d',
        f'{folder}\\{exe_name}', '/f')


def uninstall_all():
    for generation, (key, _, _, _) in GENERATIONS.items():
        reg('delete', f'HKLM\\Software\\{key}', '/f', check=False)
        shutil.rmtree(linux_path(install_dir(generation)), ignore_errors=True)
        config = config_file(generation)
        if os.path.exists(config):
            os.remove(config)


def reg(*words, check=True):
    subprocess.run([WINE, 'reg', *words, '/reg:32'], check=check, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def config_file(generation):
    """The configuration file on Windows 6.x (Wine's default): LocalLow beside Roaming."""
    users = prefix_path('drive_c', 'users')
    name = next(n for n in os.listdir(users) if n != 'Public')
    return os.path.join(users, name, 'AppData', 'LocalLow', 'Orvane', 'OrvanePlayer',
                        GENERATIONS[generation][2])


def write_config(generation, cache_dir):
    """Writes the generation's configuration file, UTF-16LE, naming this cache directory."""
    path = config_file(generation)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    text = '{\r\n  "Volume" : "80",\r\n  "DownLoadSavePath" : "' + cache_dir + '",\r\n}\r\n'
    with open(path, 'wb') as f:
        f.write(text.encode('utf-16-le'))


class ServiceStandIn:
    """The background service of one generation: its table holds the given slots, each
    (state, port, heartbeat age in seconds); it accepts connections on `listen` and never
    answers them on `drop`. With `reserve` the table is created reserved only, and committed
    only when slots are given."""

    def __init__(self, generation, slots=(), listen=(), drop=(), reserve=False):
        words = ['reserve'] if reserve else []
        words += [f'slot:{state}:{port}:{age}' for state, port, age in slots]
        words += [f'listen:{port}' for port in listen]
        words += [f'drop:{port}' for port in drop]
        self._process = subprocess.Popen(
            [WINE, os.path.join(STANDINS, 'service_standin.exe'), str(generation), *words],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self._process.stdout.readline()
        if line.strip() != 'ready':
            self.stop()
            raise RuntimeError(f'service stand-in did not start: {line!r}')

    def table(self):
        """The 16 slots as (state, port, heartbeat), as they stand now."""
        self._process.stdin.write('dump\n')
        self._process.stdin.flush()
        slots = []
        while True:
            line = self._process.stdout.readline()
            if not line:
                raise RuntimeError('service stand-in ended')
            if line == 'end\n':
                return slots
            slots.append(tuple(int(word) for word in line.split()))

    def stop(self):
        self._process.stdin.close()  # the stand-in ends when its input does
        if self._process.poll() is None:
            try:
                self._process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        self._process.stdout.close()
