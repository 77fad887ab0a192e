"""The command-line run: /json FILE writes the run's results with no window shown and exits
with a code that sums them up; /upload also sends the report; mistakes exit with 3."""
import json
import os
import re
import shutil
import subprocess
import time
import unittest

from harness import (EXE, HOST_NAMES, LIST_ROWS, WINE, Driver, DriverError, Lab, center,
                     lab_settings, prefix_path, replace_session, scenario, set_host_names, user,
                     write_settings)

RUN_LIMIT_S = 180  # a run waits at most some 30 s; a loaded machine starts Wine slowly
CHECK_ITEMS = [1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13]
STATUS_OF_WORD = {'通过': 'pass', '警示': 'warn', '提示': 'note', '无法': 'unknown', '': 'none'}
ROW_IDS = ['player_version', 'install_dir', 'cache_dir', 'service_alive', 'service_talk',
           'center_servers', 'user_servers', 'os_version', 'disk_space', 'layered_providers',
           'security_software']


def lines_of(text):
    """The pane's text as lines without their ends (the rich edit may end lines with CR)."""
    lines = re.split(r'\r\n|\r|\n', text)
    return lines[:-1] if lines and lines[-1] == '' else lines


def expected_exit_code(statuses):
    if 'fail' in statuses:
        return 2
    return 0 if set(statuses) == {'pass'} else 1


class CommandLine(unittest.TestCase):
    def launch(self, *arguments):
        """Starts the program with these switches from its own folder under C:\\."""
        folder = prefix_path('drive_c', 'menduro')
        os.makedirs(folder, exist_ok=True)
        exe = os.path.join(folder, 'menduro.exe')
        shutil.copyfile(EXE, exe)
        process = subprocess.Popen([WINE, exe, *arguments], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(self.end, process)
        return process

    def end(self, process):
        if process.poll() is None:
            process.kill()
        process.wait(timeout=30)
        process.stdout.close()

    def run_json(self, lab_scenario, *switches):
        """A /json run against the lab, its hidden window watched through the driver until
        the program ends. Returns (exit code, document, the last state read of the window,
        every state read)."""
        self.lab = Lab(lab_scenario)
        self.addCleanup(self.lab.stop)
        set_host_names({HOST_NAMES[1]: '127.0.0.11'})
        path = prefix_path('drive_c', 'menduro', 'result.json')
        for attempt in (1, 2):
            write_settings(lab_settings())
            if os.path.exists(path):
                os.remove(path)
            code, states = self.watch_json_run(switches)
            if code != 3 or os.path.exists(path) or attempt == 2:
                break
            # Under load a session's desktop now and then fails to start, and then no window
            # can be created in it: the run exits with 3 having checked and sent nothing.
            replace_session('the /json run could not create its window (exit 3)')
        with open(path, 'rb') as f:
            document = json.loads(f.read().decode('utf-8'))
        self.assertFalse(os.path.exists(path + '.new'))
        return code, document, states

    def watch_json_run(self, switches):
        """Runs /json C:\\menduro\\result.json with these switches, reading its hidden window
        until it ends. Returns (exit code, every state read)."""
        process = self.launch('/json', 'C:\\menduro\\result.json', *switches)
        driver = Driver()
        self.addCleanup(driver.close)
        states = []
        deadline = time.monotonic() + RUN_LIMIT_S
        while process.poll() is None and time.monotonic() < deadline:
            try:
                states.append(driver('state'))
            except DriverError:
                pass  # no window yet, or no longer
            time.sleep(0.2)
        return process.wait(timeout=5), states

    def assert_rows_as_the_window_shows_them(self, document, states):
        """Rows as the hidden list showed them. A cell, once set, stays for the run; the
        server rows are set at the very end, perhaps after the last read."""
        rows = document['rows']
        self.assertEqual([r['row'] for r in rows], CHECK_ITEMS)
        self.assertEqual([r['id'] for r in rows], ROW_IDS)
        for row in rows:
            item = row['row']
            self.assertEqual((row['name'], row['importance']), LIST_ROWS[item])
            shown = [s['cells'][item] for s in states if s['cells'][item][2]]
            if shown:
                self.assertEqual([row['result'], row['repair']], [shown[-1][2], shown[-1][4]])
            elif item not in (6, 7):
                self.assertEqual(row['result'], '')  # a row this run left alone
            self.assertEqual(row['status'], STATUS_OF_WORD.get(row['result'][:2], 'fail'))
        statuses = [r['status'] for r in rows]
        self.assertEqual(document['exit_code'], expected_exit_code(statuses))

    def test_every_server_answering_writes_the_rows_and_the_log_without_a_window(self):
        code, document, states = self.run_json(scenario([center(0)], [user(0)]))
        self.assertTrue(states, 'the hidden window was never seen')
        self.assertFalse(any(s['visible'] for s in states))
        self.assertEqual(document['program'], 'Menduro')
        self.assertEqual(document['version'], '1.0.0.0')
        pattern = r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d'
        self.assertRegex(document['started'], pattern)
        self.assertRegex(document['finished'], pattern)
        self.assertLessEqual(document['started'], document['finished'])
        self.assertEqual(code, document['exit_code'])
        self.assert_rows_as_the_window_shows_them(document, states)
        rows = {r['row']: r for r in document['rows']}
        for item in (6, 7):
            self.assertEqual((rows[item]['result'], rows[item]['status']), ('通过(1/1)', 'pass'))
        self.assertIn('[中心服务器][127.xxx.xxx.11:9001]注册成功', rows[6]['lines'])
        # Each row says why and what to do; a row that passed has nothing to say.
        self.assertEqual((rows[6]['cause'], rows[6]['advice']), ('', ''))
        self.assertEqual((rows[13]['status'], rows[13]['cause'], rows[13]['advice']),
                         ('unknown', 'security_center_unreachable', ''))
        self.assertEqual((rows[12]['status'], rows[12]['cause']), ('note', 'providers_unchecked'))
        for row in document['rows']:
            if row['result']:
                self.assertIsInstance(row['duration_ms'], int, row['id'])
                self.assertGreaterEqual(row['duration_ms'], 0, row['id'])
            if row['status'] in ('pass', 'none'):
                self.assertEqual(row['cause'], '', row['id'])
            else:
                self.assertNotEqual(row['cause'], '', row['id'])
        problems = sum(r['status'] in ('fail', 'warn', 'note') for r in document['rows'])
        self.assertTrue(document['headline'].startswith(f'发现{problems}个问题：'),
                        document['headline'])
        # The log is the pane's, line for line: all the hidden pane showed when last read,
        # then the evaluation's lines, masked as the pane masks them.
        pane = lines_of(states[-1]['log'])
        self.assertTrue(pane)
        self.assertEqual(document['log'][:len(pane)], pane)
        self.assertTrue(any('中心服务器 测试成功' in line for line in document['log']))
        self.assertTrue(any('[中心服务器][127.xxx.xxx.11:9001]注册成功' in line
                            for line in document['log']))
        self.assertEqual(self.lab.uploads(), [])  # no report without /upload
        self.assertIsNone(document['upload'])

    def test_a_silent_center_server_fails_its_row_and_exits_with_2(self):
        code, document, states = self.run_json(
            scenario([center(0), center(1, behaviour='silent')], [user(0)]))
        self.assertEqual(code, 2)
        self.assertEqual(document['exit_code'], 2)
        rows = {r['row']: r for r in document['rows']}
        self.assertEqual((rows[6]['result'], rows[6]['status']), ('未通过(1/2)', 'fail'))
        self.assertEqual((rows[6]['cause'], rows[6]['advice']),
                         ('center_failed', '请稍后重新检测；仍然如此请上报检测日志'))
        self.assertFalse(any(s['visible'] for s in states))

    def test_upload_sends_the_report_before_the_file_is_written(self):
        code, document, _ = self.run_json(scenario([center(0)], [user(0)]), '/UPLOAD')
        [upload] = self.lab.uploads()
        self.assertTrue(upload['ok'], upload['problems'])
        self.assertIn('[中心服务器][127.0.0.11:9001]注册成功\r\n', upload['report'])
        self.assertTrue(any('成功发送检测日志及反馈' in line for line in document['log']))
        self.assertEqual(code, document['exit_code'])

    def test_the_upload_field_says_whether_the_report_was_sent_and_where_it_was_kept(self):
        for name, behaviour, sent in [('accepted', {}, True),
                                      ('answered 500', {'upload': 'error', 'upload_status': 500},
                                       False)]:
            with self.subTest(name):
                code, document, _ = self.run_json(scenario([center(0)], [user(0)], **behaviour),
                                                  '/upload')
                [upload] = self.lab.uploads()
                self.lab.stop()
                # The exit code stays the rows': only "upload" tells the two apart.
                self.assertEqual(code, document['exit_code'])
                self.assertEqual(document['upload']['sent'], sent)
                self.assertEqual(list(document['upload']), ['sent', 'saved_to'])
                if sent:
                    self.assertIsNone(document['upload']['saved_to'])
                    continue
                saved = document['upload']['saved_to']
                self.assertRegex(saved, r'^C:\\.*\\Orvane\\Menduro\\Reports\\'
                                        r'menduro-report-\d{8}-\d{6}(-\d+)?\.txt$')
                self.assertTrue(any(line.endswith('发送检测日志失败 - 报告已保存到 ' + saved)
                                    for line in document['log']))
                with open(prefix_path('drive_c', *saved[3:].split('\\')), 'rb') as f:
                    self.assertEqual(f.read().decode('utf-16'), upload['report'])

    def test_a_file_that_cannot_be_written_exits_3_before_anything_is_checked_or_sent(self):
        self.lab = Lab(scenario([center(0)], [user(0)]))
        self.addCleanup(self.lab.stop)
        set_host_names({HOST_NAMES[1]: '127.0.0.11'})
        write_settings(lab_settings())
        folder = prefix_path('drive_c', 'readonly')
        os.makedirs(folder, exist_ok=True)
        # Nobody, root included, can create a file there: a read-only bind mount of itself.
        subprocess.run(['mount', '--bind', folder, folder], check=True)
        self.addCleanup(subprocess.run, ['umount', folder], check=True)
        subprocess.run(['mount', '-o', 'remount,bind,ro', folder], check=True)
        process = self.launch('/json', 'C:\\readonly\\result.json', '/upload')
        self.assertEqual(process.wait(timeout=RUN_LIMIT_S), 3)
        self.assertEqual(os.listdir(folder), [])
        self.assertEqual(self.lab.requests(), [])  # not even the server list was fetched
        self.assertEqual(self.lab.datagrams(), [])
        self.assertEqual(self.lab.uploads(), [])

    def test_mistakes_exit_with_3_and_write_nothing(self):
        missing = prefix_path('drive_c', 'nowhere')
        shutil.rmtree(missing, ignore_errors=True)
        os.makedirs(prefix_path('drive_c', 'menduro', 'a folder'), exist_ok=True)
        # FILE fits a path, but FILE.new, written first, would not.
        deep = 'd' * 200
        os.makedirs(prefix_path('drive_c', deep), exist_ok=True)
        cases = [  # the switches, and what the starter is told (None: the usage text)
            (('/json', 'C:\\nowhere\\result.json'),
             '无法写入结果文件 C:\\nowhere\\result.json：文件夹 C:\\nowhere 不存在\r\n'),
            (('/json', 'C:\\menduro\\a folder'),
             '无法写入结果文件 C:\\menduro\\a folder：这是一个文件夹\r\n'),
            (('/bogus',), None),
            (('/json',), None),
            (('/upload',), None),
        ]
        for length in (256, 259):
            name = 'r' * (length - len(f'C:\\{deep}\\') - len('.json')) + '.json'
            file = f'C:\\{deep}\\{name}'
            cases.append((('/json', file), f'无法写入结果文件 {file}：路径过长\r\n'))
        for arguments, told in cases:
            with self.subTest(arguments=arguments):
                process = self.launch(*arguments)
                self.assertEqual(process.wait(timeout=RUN_LIMIT_S), 3)
                output = process.stdout.read().decode('utf-8')
                if told:
                    self.assertEqual(output, told)
                else:
                    self.assertIn('/json', output)
        self.assertFalse(os.path.exists(missing))
        self.assertEqual(os.listdir(prefix_path('drive_c', deep)), [])

    def test_help_prints_the_usage_to_the_starters_output(self):
        process = self.launch('/?')
        self.assertEqual(process.wait(timeout=RUN_LIMIT_S), 0)
        usage = process.stdout.read().decode('utf-8')
        self.assertIn('/json', usage)
        self.assertIn('/upload', usage)


if __name__ == '__main__':
    unittest.main()
