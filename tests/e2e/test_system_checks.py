"""The disk space, layered provider and security software rows as a user sees them under
Wine: a small D: drive holding the player's cache directory, Wine's Winsock catalogue, and a
WMI without the security center, in a first run and a second run of the same process, and a
re-check after the player was uninstalled."""
import os
import re
import subprocess
import tempfile
import unittest

from harness import WINE, LabCase, center, prefix_path, restart_wineserver, scenario, user

CACHE_ROW, DISK_ROW, LSP_ROW, SECURITY_ROW = 3, 11, 12, 13
IDM_RECHECK = 32778
CACHE_PATHS = {'V2.0': r'D:\OrvaneCache', 'V1.0': r'D:\OrvaneCache1'}
WMI_FAILURE = '杀软检测失败 - 不能连接到服务器, Error code = 8004100e'


def quiet(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def app_data():
    users = prefix_path('drive_c', 'users')
    name = next(n for n in os.listdir(users) if n != 'Public')
    return os.path.join(users, name, 'AppData')


# Per generation: registry key, executable, configuration file.
GENERATIONS = {'V2.0': ('OrvanePlayer2', 'orvaneplayerbrowser.exe', 'conf2.db'),
               'V1.0': ('OrvanePlayer', 'OrvanePlayer.exe', 'conf.db')}


def install_player(generation, cache_path):
    """An installation whose configuration file names the cache directory."""
    key, exe, config_file = GENERATIONS[generation]
    folder = prefix_path('drive_c', key)
    os.makedirs(folder, exist_ok=True)
    open(os.path.join(folder, exe), 'wb').close()
    quiet(WINE, 'reg', 'add', rf'HKLM\Software\Orvane\{key}', '/v', 'InstallExe', '/t', 'REG_SZ',
          '/d', rf'C:\{key}\{exe}', '/f', '/reg:32')
    # Wine reports Windows 6.1: the configuration folder is under LocalLow.
    config = os.path.join(app_data(), 'LocalLow', 'Orvane', 'OrvanePlayer')
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, config_file), 'wb') as f:
        f.write(f'{{"DownLoadSavePath":"{cache_path}"}}\r\n'.encode('utf-16-le'))


def uninstall_player(generation):
    """Removes the installation: key, executable and configuration file."""
    key, exe, config_file = GENERATIONS[generation]
    subprocess.run([WINE, 'reg', 'delete', rf'HKLM\Software\Orvane\{key}', '/f', '/reg:32'],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.remove(prefix_path('drive_c', key, exe))
    os.remove(os.path.join(app_data(), 'LocalLow', 'Orvane', 'OrvanePlayer', config_file))


def lines(state):
    """The log pane's text with its line ends as LF."""
    return state['log'].replace('\r\n', '\n').replace('\r', '\n')


def section(log, start, end):
    """The log text from the line holding start to the line holding end."""
    first = log.index(start)
    return log[first:log.index(end, first)]


class SystemChecks(LabCase, unittest.TestCase):
    def setUp(self):
        # D: is a 512 MiB tmpfs, mounted in the session's private mount namespace.
        self.drive = tempfile.mkdtemp(prefix='menduro-d-')
        quiet('mount', '-t', 'tmpfs', '-o', 'size=512m', 'tmpfs', self.drive)
        self.addCleanup(os.rmdir, self.drive)
        self.addCleanup(subprocess.run, ['umount', '-l', self.drive])
        os.symlink(self.drive, prefix_path('dosdevices', 'd:'))
        self.addCleanup(os.remove, prefix_path('dosdevices', 'd:'))
        restart_wineserver()
        # Both generations keep their cache directory on D:.
        for generation, path in CACHE_PATHS.items():
            os.mkdir(os.path.join(self.drive, path[3:]))
            install_player(generation, path)

    def test_system_rows_in_a_first_and_a_second_run(self):
        program = self.start(scenario([center(0)], [user(0)]))
        first = program.wait_for(lambda s: s['cells'][SECURITY_ROW][2], timeout=60,
                                 what='the security check to set its row')
        self.check_rows(first)

        # A second run in the same process: COM security is already set, the rows again.
        program.driver('setcell', SECURITY_ROW, 2, 'x')
        program.driver('setcell', DISK_ROW, 2, 'x')
        program.driver('command', IDM_RECHECK)
        second = program.wait_for(
            lambda s: s['cells'][SECURITY_ROW][2] not in ('x', ''), timeout=60,
            what='the second run to end the security check')
        self.check_rows(second)

        # Both cache paths are on the short drive: two warnings, V2.0 first, in either run.
        warnings = ''.join(f'{generation} 缓存路径: {path} 所在磁盘空闲空间小于1G\n'
                           for generation, path in CACHE_PATHS.items())
        for state in (first, second):
            disk = section(lines(state), '开始检测磁盘空间', '磁盘空间检测完成')
            self.assertIn('\nD:\\   512.00 MB\n' + warnings, disk)
            self.assertEqual(disk.count('缓存路径'), 2)
            self.assertEqual(state['cells'][CACHE_ROW][2], '警示')

    def test_a_player_uninstalled_before_a_recheck_leaves_no_cache_path(self):
        program = self.start(scenario([center(0)], [user(0)]))
        first = program.wait_log('磁盘空间检测完成', timeout=60)
        self.assertIn(f'V2.0 缓存路径: {CACHE_PATHS["V2.0"]} 所在磁盘空闲空间小于1G', first['log'])

        for generation in GENERATIONS:
            uninstall_player(generation)
        program.driver('command', IDM_RECHECK)
        program.wait_log('没有任何影音安装在此机器上', timeout=60)
        state = program.wait_log('磁盘空间检测完成', timeout=60)
        self.assertNotIn('缓存路径', state['log'])
        self.assertEqual([state['cells'][row][2:5] for row in (1, 2, CACHE_ROW)],
                         [['未通过', '', ''], ['', '', ''], ['', '', '']])

    def check_rows(self, state):
        log = lines(state)
        cells = state['cells']
        starts = [log.index(text) for text in
                  ('开始检测系统版本', '开始检测磁盘空间......', '开始检测LSP......',
                   '开始检测杀软...')]
        self.assertEqual(starts, sorted(starts))

        disk = section(log, '开始检测磁盘空间', '磁盘空间检测完成')
        self.assertIn('\nD:\\   512.00 MB\n', disk)
        self.assertRegex(disk, r'\nC:\\ [ \d]{4,}\d\.\d\d GB\n')
        self.assertEqual(cells[DISK_ROW][2:4], ['通过', '详情'])

        lsp = section(log, '开始检测LSP', 'LSP检测完成')
        # Wine registers its 7 providers without a path: none could be checked, and each
        # is named once.
        unchecked = re.findall(r'^lsp 无法检测 ：目录项 (\d+) \((.+)\) - 路径为空$', lsp, re.M)
        self.assertEqual(len(unchecked), 7, lsp)
        self.assertEqual(len({entry for entry, _ in unchecked}), 7)
        self.assertEqual(lsp.count('\nlsp '), 7)
        self.assertEqual(cells[LSP_ROW][2:4], ['提示', '详情'])

        security = log[log.index('开始检测杀软...'):]
        self.assertEqual(security.count(WMI_FAILURE), 1)
        self.assertNotIn('共检测到', security)
        self.assertNotIn('杀软检测完成', security)
        # The products could not be asked for: nothing was found wrong.
        self.assertEqual(cells[SECURITY_ROW][2:4], ['无法检测', '详情'])


if __name__ == '__main__':
    unittest.main()
