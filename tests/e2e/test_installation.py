"""Rows 1 to 3 ("当前版本", "安装目录", "缓存目录") and their log lines for the player
installations a user may have: none, one generation, both, a cache directory that is
missing or cannot be written, an executable without a version resource, a configuration
file too large to read (the row could not be checked), and re-checks after the user changed the installation."""
import os
import shutil
import subprocess
import unittest

from harness import Program, lab_settings, prefix_path, to_windows_path
from player import (VERSIONS, config_file, install, install_dir, linux_path, uninstall_all,
                    write_config)

DONE = '安装信息检测完成'
NOT_WRITABLE = '缓存目录不可写！- '
IDM_RECHECK = 32778


def to_prefix_windows_path(path):
    """A path inside the prefix's drive C: as the program names it."""
    relative = os.path.relpath(path, prefix_path('drive_c'))
    return 'C:\\' + relative.replace('/', '\\')


def startup_folder():
    """The user's Startup folder in the prefix, as the shell gives it under Wine."""
    users = prefix_path('drive_c', 'users')
    name = next(n for n in os.listdir(users) if n != 'Public')
    return os.path.join(users, name, 'AppData', 'Roaming', 'Microsoft', 'Windows', 'Start Menu',
                        'Programs', 'StartUp')


def make_dir(windows_path):
    os.makedirs(linux_path(windows_path), exist_ok=True)


def make_read_only_dir(windows_path):
    """A directory nobody can create files in, root included: a read-only bind mount of
    itself, in the session's private mount namespace."""
    path = linux_path(windows_path)
    os.makedirs(path, exist_ok=True)
    subprocess.run(['mount', '--bind', path, path], check=True)
    subprocess.run(['mount', '-o', 'remount,bind,ro', path], check=True)
    return path


class Installation(unittest.TestCase):
    # name, set-up, cells of rows 1 to 3 (result, details, repair), lines logged in this
    # order, texts never logged.
    CASES = [
        ('nothing installed', [],
         [('未通过', '', ''), ('', '', ''), ('', '', '')],
         ['没有任何影音安装在此机器上'],
         ['安装路径', '版本:', '缓存路径']),
        ('only V1.0, no configuration file', [('install', 1)],
         [('通过', '详情', ''), ('通过', '详情', ''), ('提示', '详情', '')],
         [f'V1.0 安装路径: {install_dir(1)}\r\n', f'V1.0 版本: {VERSIONS[1]}\r\n',
          '缓存路径未创建\r\n'],
         ['V2.0', '没有任何影音', '缓存路径:']),
        ('V2.0 writable, V1.0 not', [
            ('install', 2), ('install', 1), ('dir', 'C:\\cache\\v2'),
            ('config', 2, 'C:\\cache\\v2'), ('config', 1, 'C:\\cache\\gone\\v1')],
         [('通过', '详情', ''), ('通过', '详情', ''), ('通过', '详情', '')],
         [f'V2.0 安装路径: {install_dir(2)}\r\n', f'V2.0 版本: {VERSIONS[2]}\r\n',
          'V2.0 缓存路径: C:\\cache\\v2(可写)\r\n',
          f'V1.0 安装路径: {install_dir(1)}\r\n', f'V1.0 版本: {VERSIONS[1]}\r\n',
          'V1.0 缓存路径: C:\\cache\\gone\\v1(不可写)\r\n'],
         [NOT_WRITABLE, '修复成功', '缓存路径未创建']),
        ('cache directory deleted, created again', [
            ('install', 2), ('config', 2, 'C:\\cache\\deleted\\v2')],
         [('通过', '详情', ''), ('通过', '详情', ''), ('未通过', '详情', '已修复')],
         ['V2.0 缓存路径: C:\\cache\\deleted\\v2(不可写)\r\n', NOT_WRITABLE + '修复成功\r\n'],
         ['修复失败']),
        ('cache directory that cannot be written', [
            ('install', 2), ('read-only dir', 'C:\\cache\\locked'),
            ('config', 2, 'C:\\cache\\locked')],
         [('通过', '详情', ''), ('通过', '详情', ''), ('未通过', '详情', '修复失败')],
         ['V2.0 缓存路径: C:\\cache\\locked(不可写)\r\n', NOT_WRITABLE + '修复失败\r\n'],
         ['修复成功']),
        # An empty or relative value names no folder: it is neither tested nor repaired.
        # A version that was not read is no pass.
        ('executable without a version resource, empty cache value', [
            ('install', 2, 'player_without_version.exe'), ('config', 2, '')],
         [('未通过', '详情', ''), ('通过', '详情', ''), ('提示', '详情', '')],
         [f'V2.0 主程序没有版本信息: {install_dir(2)}\\orvaneplayerbrowser.exe\r\n',
          'V2.0 缓存路径: "" 不是完整路径, 未检测\r\n', '缓存路径未创建\r\n'],
         ['版本:', '(可写)', '(不可写)', '修复']),
        ('relative cache value', [('install', 2), ('config', 2, 'cache\\v2')],
         [('通过', '详情', ''), ('通过', '详情', ''), ('提示', '详情', '')],
         ['V2.0 缓存路径: "cache\\v2" 不是完整路径, 未检测\r\n', '缓存路径未创建\r\n'],
         ['(可写)', '(不可写)', '修复']),
        # A value that would write a line of its own shows on its line, its line break
        # escaped.
        ('cache value holding a line break', [
            ('install', 2), ('config', 2, 'C:\\cachew(可写)\r\nV2.0 缓存路径: C:\\fake')],
         [('通过', '详情', ''), ('通过', '详情', ''), ('提示', '详情', '')],
         ['V2.0 缓存路径: "C:\\cachew(可写)\\x0D\\x0AV2.0 缓存路径: C:\\fake" 不是完整路径, '
          '未检测\r\n'],
         ['\nV2.0 缓存路径: C:\\fake', '(可写)\r\n', '(不可写)', '修复']),
    ]

    def test_rows_and_lines_by_installation(self):
        for name, steps, cells, lines, absent in self.CASES:
            with self.subTest(name):
                state = self.run_program(lambda: self.set_up_player(steps))
                for row, expected in enumerate(cells, start=1):
                    self.assertEqual(tuple(state['cells'][row][2:5]), expected, f'row {row}')
                self.assert_in_order(state['log'], lines)
                section = self.section(state['log'])
                for text in absent:
                    self.assertNotIn(text, section)

    def test_missing_cache_directories_are_created_again(self):
        # Both generations' directories are missing, one below a missing parent.
        self.set_up_player([('install', 2), ('install', 1),
                            ('config', 2, 'C:\\cache\\new\\deep\\v2'),
                            ('config', 1, 'C:\\cache\\v1')])
        state = self.run_program()
        self.assertEqual(state['cells'][3][2:5], ['未通过', '详情', '已修复'])
        for folder in ('C:\\cache\\new\\deep\\v2', 'C:\\cache\\v1'):
            self.assertTrue(os.path.isdir(linux_path(folder)), folder)
            self.assertEqual(os.listdir(linux_path(folder)), [], 'the probe is deleted')

    def test_a_users_file_under_the_probes_name_survives_the_write_test(self):
        # A file of the user's named as the probe, and a link of that name to another file.
        users_file = linux_path('C:\\cache\\v2\\disk_write_test.txt')
        target = linux_path('C:\\cache\\linked.txt')
        link = linux_path('C:\\cache\\v1\\disk_write_test.txt')
        contents = {users_file: b'the user\'s own notes\r\n', target: b'behind the link\r\n'}

        def prepare():
            self.set_up_player([('install', 2), ('install', 1), ('dir', 'C:\\cache\\v2'),
                                ('dir', 'C:\\cache\\v1'), ('config', 2, 'C:\\cache\\v2'),
                                ('config', 1, 'C:\\cache\\v1')])
            for path, data in contents.items():
                with open(path, 'wb') as f:
                    f.write(data)
            os.symlink(target, link)

        state = self.run_program(prepare)
        self.assert_in_order(state['log'], ['V2.0 缓存路径: C:\\cache\\v2(可写)\r\n',
                                            'V1.0 缓存路径: C:\\cache\\v1(可写)\r\n'])
        self.assertEqual(state['cells'][3][2:5], ['通过', '详情', ''])
        for path, data in contents.items():
            with open(path, 'rb') as f:
                self.assertEqual(f.read(), data, path)
        self.assertEqual(os.readlink(link), target)
        self.assertEqual(os.listdir(linux_path('C:\\cache\\v2')), ['disk_write_test.txt'])
        self.assertEqual(os.listdir(linux_path('C:\\cache\\v1')), ['disk_write_test.txt'])

    def test_a_cache_path_where_no_cache_belongs_is_not_created(self):
        startup = to_prefix_windows_path(startup_folder())
        link = [('dir', 'C:\\cache\\real'), ('link', 'C:\\cache\\linked', 'C:\\cache\\real')]
        for name, steps, cache_dir, created_below in [
                ('the Windows folder', [], 'C:\\windows\\system32\\drivers\\etc\\a\\b',
                 'C:\\windows\\system32\\drivers\\etc\\a'),
                ('the Startup folder', [], startup + '\\menduro-cache',
                 startup + '\\menduro-cache'),
                ('the Startup folder in other case and through ..', [],
                 'C:\\cache\\..\\' + startup[3:].lower() + '\\menduro-cache',
                 startup + '\\menduro-cache'),
                # Creating below a link would create wherever it leads.
                ('a link on the way', link, 'C:\\cache\\linked\\v2', 'C:\\cache\\real\\v2')]:
            with self.subTest(name):
                state = self.run_program(lambda: self.set_up_player(
                    [('install', 2), *steps, ('config', 2, cache_dir)]))
                section = self.section(state['log'])
                self.assertIn(f'V2.0 缓存路径: {cache_dir}(不可写)\r\n', section)
                self.assertIn(f'V2.0 缓存路径: {cache_dir} 不是存放缓存的位置, 未修复\r\n', section)
                self.assertIn(NOT_WRITABLE + '未修复\r\n', section)
                self.assertEqual(state['cells'][3][2:5], ['未通过', '详情', '未修复'])
                self.assertFalse(os.path.exists(linux_path(created_below)), created_below)

    def setUp(self):
        self.mounts = []

    def tearDown(self):
        self.reset()

    def reset(self):
        uninstall_all()
        for path in self.mounts:
            subprocess.run(['umount', path], check=True)
        self.mounts = []
        shutil.rmtree(linux_path('C:\\cache'), ignore_errors=True)

    def test_recheck_after_a_repair_reads_a_configuration_file_held_open(self):
        self.set_up_player([('install', 2), ('config', 2, 'C:\\cache\\v2')])
        program = Program(lab_settings())
        self.addCleanup(program.close)
        state = program.wait_log(DONE)
        self.assertEqual(state['cells'][3][2:5], ['未通过', '详情', '已修复'])
        # The player keeps its configuration file open while it runs.
        program.driver('holdfile', to_windows_path(config_file(2)))
        program.driver('command', IDM_RECHECK)
        state = program.wait_log('V2.0 缓存路径: C:\\cache\\v2(可写)\r\n')
        state = program.wait_log(DONE)
        self.assertEqual(state['log'].count(DONE), 1)
        self.assertNotIn(NOT_WRITABLE, state['log'])
        # The repair word is the run's own: this run repaired nothing.
        self.assertEqual(state['cells'][3][2:5], ['通过', '详情', ''])

    def test_each_recheck_tells_only_what_it_found(self):
        self.set_up_player([('install', 2), ('read-only dir', 'C:\\cache\\locked'),
                            ('config', 2, 'C:\\cache\\locked')])
        program = Program(lab_settings())
        self.addCleanup(program.close)
        state = program.wait_log(DONE)
        self.assertEqual(state['cells'][3][2:5], ['未通过', '详情', '修复失败'])

        # The user makes the folder writable and checks again.
        subprocess.run(['umount', self.mounts.pop()], check=True)
        program.driver('command', IDM_RECHECK)
        program.wait_log('V2.0 缓存路径: C:\\cache\\locked(可写)\r\n')
        state = program.wait_log(DONE)
        self.assertEqual(state['cells'][3][2:5], ['通过', '详情', ''])

        # The player's configuration file is deleted: no cache path is left from before.
        os.remove(config_file(2))
        program.driver('command', IDM_RECHECK)
        program.wait_log('缓存路径未创建\r\n')
        state = program.wait_log(DONE)
        self.assertEqual(state['cells'][3][2:5], ['提示', '详情', ''])
        self.assertNotIn('缓存路径:', state['log'])
        self.assertNotIn(NOT_WRITABLE, state['log'])

    def test_a_configuration_file_over_1_mib_is_not_read(self):
        # A real file holds a few KB. One of 4 GiB and 2 KiB would pass for 2 KiB if only the
        # low word of its size were read; sparse, it costs no disk.
        for name, size in (('2 MiB', 2 << 20), ('4 GiB and 2 KiB', (4 << 30) + 2048)):
            with self.subTest(name):
                self.set_up_player([('install', 2), ('dir', 'C:\\cache\\v2'),
                                    ('config', 2, 'C:\\cache\\v2')])
                with open(config_file(2), 'r+b') as f:
                    f.truncate(size)
                state = self.run_program()
                section = self.section(state['log'])
                path = to_prefix_windows_path(config_file(2))
                self.assertEqual(section.count('配置文件'), 1)
                self.assertIn(f'V2.0 配置文件: {path}(大于1MB, 不能读取)\r\n', section)
                # Nothing says the player set no cache directory: its file was not read.
                self.assertNotIn('缓存路径', section)
                self.assertEqual(state['cells'][3][2:5], ['无法检测', '详情', ''])

    def set_up_player(self, steps):
        self.reset()
        for step, *arguments in steps:
            if step == 'install':
                install(*arguments)
            elif step == 'dir':
                make_dir(*arguments)
            elif step == 'read-only dir':
                self.mounts.append(make_read_only_dir(*arguments))
            elif step == 'config':
                write_config(*arguments)
            elif step == 'link':
                link, target = arguments
                os.symlink(linux_path(target), linux_path(link))

    def run_program(self, prepare=None):
        """Runs the program to the end of its installation check; `prepare` lays out the
        player (again, in a session that replaced a failed one)."""
        program = Program(lab_settings(), prepare=prepare)
        try:
            program.wait_log(DONE)
            return program.state()
        finally:
            program.close()

    @staticmethod
    def section(log):
        """The installation check's part of the log."""
        start = log.index('开始检测安装信息...')
        return log[start:log.index(DONE, start)]

    def assert_in_order(self, log, lines):
        section = self.section(log)
        position = 0
        for line in lines:
            found = section.find(line, position)
            self.assertGreaterEqual(found, 0, f'{line!r} missing or out of order in {section!r}')
            position = found + len(line)


if __name__ == '__main__':
    unittest.main()
