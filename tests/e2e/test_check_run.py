"""A check run up to its server list: the download, its time-out, a new run during it, the
RC4 file commands and the report upload, against the lab."""
import os
import time
import unittest

from harness import (RC4_KEY, Lab, LabCase, center, lab_settings, prefix_path, rc4,
                     scenario, user, write_settings)

TIMEOUT_LINE = '下载IP列表失败 - 超时'
IDM_RECHECK, IDM_ENCRYPT, IDM_DECRYPT, IDC_REPORT = 32778, 32777, 32776, 12000


class Download(LabCase, unittest.TestCase):
    def test_run_downloads_the_list_next_to_the_program(self):
        centers, users = [center(0)], [user(0)]
        program = self.start(scenario(centers, users))
        self.wait_evaluated()
        [request] = self.lab.requests()
        self.assertEqual(request['path'], '/Browser/check_iplist.png')
        self.assertRegex(request['query'], r'^key=-?\d+$')
        with open(os.path.join(program.dir, 'check_iplist.conf'), 'rb') as f:
            self.assertEqual(f.read(), rc4(b'127.0.0.11:9001\r\n---\r\n127.0.0.21:9101\r\n'))

    def test_stalled_download_is_abandoned_after_16_seconds(self):
        program = self.start(scenario([center(0)], behaviour='stall'))
        started = time.monotonic()
        state = program.wait_log(TIMEOUT_LINE, timeout=30)
        self.assertGreaterEqual(time.monotonic() - started, 14)
        time.sleep(2)
        state = program.state()
        self.assertEqual(state['log'].count(TIMEOUT_LINE), 1)
        self.assertNotIn('中心服务器 开始测试', state['log'])
        self.assertNotIn('未知错误', state['log'])
        self.assertEqual(self.lab.datagrams(), [])
        # The run ends as every run does, its server rows failed: nothing was verified.
        state = self.wait_evaluated()
        self.assertEqual(state['cells'][6][2], '未通过(0/0)')

    def test_recheck_during_a_stalled_download_starts_a_clean_run(self):
        program = self.start(scenario([center(0)], behaviour='stall'))
        program.wait_log('完成检测系统版本')
        time.sleep(2)
        # The new run downloads from a second web server, which answers.
        answering = Lab({'key': RC4_KEY, 'web': {'address': '127.0.0.3', 'port': 8080,
                                                 'list': {'center': [], 'user': []}}})
        self.addCleanup(answering.stop)
        write_settings(lab_settings(ip_list_host='127.0.0.3:8080'))
        program.driver('command', IDM_RECHECK)
        state = self.wait_evaluated()
        self.assertEqual(state['log'].count('开始检测系统版本'), 1)
        time.sleep(16)  # past the first run's time-out
        self.assertNotIn(TIMEOUT_LINE, program.state()['log'])
        self.assertEqual(len(answering.requests()), 1)


class Recheck(LabCase, unittest.TestCase):
    def test_recheck_while_waiting_for_replies_evaluates_only_the_new_run(self):
        # Every download takes 2 s, so the new run has sent nothing for a while after the
        # recheck: the old run's finish poll must not evaluate it meanwhile.
        program = self.start(scenario([center(0, behaviour='silent')], delay=2))
        program.wait_log('中心服务器 开始测试')
        time.sleep(1)
        program.driver('command', IDM_RECHECK)
        state = self.wait_evaluated(timeout=40)
        self.assertEqual(state['cells'][6][2], '未通过(0/1)')
        self.assertEqual(state['log'].count('中心服务器 测试失败'), 1)
        self.assertIn('注册超时', state['log'])


class FileCommands(LabCase, unittest.TestCase):
    def setUp(self):
        self.folder = prefix_path('drive_c', 'data')
        os.makedirs(self.folder, exist_ok=True)

    def choose(self, command, name):
        """Runs a file command on the file of this name; returns the output path."""
        self.program.driver('command', command)
        self.program.driver('filedialog', 'C:\\data\\' + name)
        self.program.wait_for(lambda s: not s['about'], what='the file dialog to close')
        return os.path.join(self.folder, name + ('.en' if command == IDM_ENCRYPT else '.de'))

    def write(self, name, data):
        with open(os.path.join(self.folder, name), 'wb') as f:
            f.write(data)

    def test_encrypt_and_decrypt_write_rc4_copies_beside_the_chosen_file(self):
        self.start(scenario())
        original = bytes(range(256)) * 4
        self.write('report.txt', original)
        for command in (IDM_ENCRYPT, IDM_DECRYPT):
            path = self.choose(command, 'report.txt')
            wait_for_file(path)
            with open(path, 'rb') as f:
                self.assertEqual(f.read(), rc4(original), path)
        self.assertNotIn('report', self.program.state()['log'])

    def test_files_of_one_mebibyte_or_more_are_left_alone(self):
        self.start(scenario())
        self.write('big.bin', bytes(1024 * 1024))
        self.write('fits.bin', bytes(1024 * 1024 - 1))
        too_big = self.choose(IDM_ENCRYPT, 'big.bin')
        fits = self.choose(IDM_ENCRYPT, 'fits.bin')
        wait_for_file(fits)
        with open(fits, 'rb') as f:
            self.assertEqual(f.read(), rc4(bytes(1024 * 1024 - 1)))
        self.assertFalse(os.path.exists(too_big))


def wait_for_file(path, timeout=10.0):
    """Waits until the program has written and closed the file."""
    deadline = time.monotonic() + timeout
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.1)
    time.sleep(0.5)


class Upload(LabCase, unittest.TestCase):
    def test_report_reaches_the_server_with_the_lines_and_the_feedback(self):
        program = self.start(scenario([center(0)], [user(0)]))
        self.wait_evaluated()
        program.driver('settext', 'qq', '123456789')
        program.driver('settext', 'problem', '播放时卡顿 and more')
        program.driver('command', IDC_REPORT)
        state = program.wait_log('成功发送检测日志及反馈')
        [upload] = self.lab.uploads()
        self.assertTrue(upload['ok'], upload['problems'])
        report = upload['report']
        self.assertTrue(report.endswith('QQ:123456789\r\nFeedback:播放时卡顿 and more\r\n'))
        self.assertIn('系统版本:', report)
        self.assertIn('[中心服务器][127.0.0.11:9001]注册成功\r\n', report)
        self.assertNotIn('开始检测系统版本', report)  # lines without a row stay out
        # Stored lines come in the order of their text, not in the order written.
        order = ['[1] : 127.0.0.11', '[中心服务器][127.0.0.11:9001]查询成功(1)',
                 '[中心服务器][127.0.0.11:9001]注册成功', 'portal.lab.test 解析失败',
                 '系统版本:6.1', 'QQ:']
        positions = [report.index(text) for text in order]
        self.assertEqual(positions, sorted(positions))

        program.driver('command', IDC_REPORT)
        program.wait_log('已经发送检测日志及反馈')
        time.sleep(1)
        self.assertEqual(len(self.lab.uploads()), 1)
        # Addresses are masked on screen, not in the report.
        self.assertIn('[中心服务器][127.xxx.xxx.11:9001]注册成功', state['log'])


if __name__ == '__main__':
    unittest.main()
