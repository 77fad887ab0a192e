"""A report always reaches support: an upload counts only when the report server accepts it;
a report the server did not take is kept as a file, and "保存报告" saves it where the user
chooses."""
import os
import re
import time
import unittest

from harness import (AnswerProbe, LabCase, center, lab_settings, prefix_path, scenario,
                     user)

IDC_REPORT, IDM_SAVE_REPORT = 12000, 32779
SENT_LINE = '成功发送检测日志及反馈'
SAVED_LINE = '发送检测日志失败 - 报告已保存到 '
BOM = b'\xff\xfe'
KEPT = 20
SAVED_PATH = re.compile(r'\[\d\d-\d\d-\d\d \d\d:\d\d:\d\d\] 发送检测日志失败 - 报告已保存到 '
                        r'(C:\\[^\r\n]*\\Orvane\\Menduro\\Reports\\'
                        r'menduro-report-\d{8}-\d{6}(?:-\d+)?\.txt)\r')
ANSWER_WAIT_S = 10
BLOCKED_MS = 1000  # a window that takes this long to answer is blocked


def linux_path(windows_path):
    """A path on drive C: of the session's prefix."""
    drive, _, rest = windows_path.partition('\\')
    assert drive.upper() == 'C:', windows_path
    return prefix_path('drive_c', *rest.split('\\'))


def read_bytes(path):
    with open(path, 'rb') as f:
        return f.read()


class ReportFile(LabCase, unittest.TestCase):
    EXIT_BY_MENU = True

    def press_report(self, saved_lines_before):
        """Presses the report button; waits for the upload to fail and for its saved line."""
        self.program.driver('command', IDC_REPORT)
        state = self.program.wait_for(
            lambda s: len(SAVED_PATH.findall(s['log'])) > saved_lines_before
            and s['button']['enabled'], 60, 'the failed upload to be saved')
        self.assertNotIn(SENT_LINE, state['log'])
        return SAVED_PATH.findall(state['log'])[-1]

    def uploaded_bytes(self, count):
        """The report bytes of the lab's first `count` uploads, once all have arrived."""
        deadline = time.monotonic() + 10
        while len(self.lab.uploads()) < count and time.monotonic() < deadline:
            time.sleep(0.1)
        uploads = self.lab.uploads()
        self.assertEqual(len(uploads), count)
        return [read_bytes(os.path.join(self.lab.state, u['file'])) for u in uploads]

    def test_an_error_answer_keeps_the_report_and_the_next_press_sends_again(self):
        self.start(scenario([center(0)], [user(0)], upload='error', upload_status=500))
        self.wait_evaluated()
        self.program.driver('settext', 'qq', '123456789')
        first = self.press_report(0)
        [sent] = self.uploaded_bytes(1)
        self.assertEqual(read_bytes(linux_path(first)), BOM + sent)
        self.assertTrue(sent.decode('utf-16-le').endswith('QQ:123456789\r\nFeedback:\r\n'))

        # With 19 older reports and a file of the user's beside it, the 21st report saved
        # makes the oldest go, and nothing else.
        folder = os.path.dirname(linux_path(first))
        for name in os.listdir(folder):  # reports of the session's earlier tests
            if name != os.path.basename(linux_path(first)):
                os.remove(os.path.join(folder, name))
        older = [f'menduro-report-2001010{day}-120000.txt' for day in range(1, 10)] + \
                [f'menduro-report-20020101-12000{s}.txt' for s in range(10)]
        for name in older + ['notes.txt', 'menduro-report-19990101-000000.txt.bak']:
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(b'older')
        long_ago = time.time() - 30 * 86400
        for order, name in enumerate(older):  # written long ago, in the order of their names
            os.utime(os.path.join(folder, name), (long_ago + order, long_ago + order))
        second = self.press_report(1)
        self.assertNotEqual(second, first)
        self.assertEqual(read_bytes(linux_path(second)), BOM + self.uploaded_bytes(2)[1])
        kept = older[1:] + [os.path.basename(linux_path(p)) for p in (first, second)]
        self.assertEqual(sorted(os.listdir(folder)),
                         sorted(kept + ['notes.txt', 'menduro-report-19990101-000000.txt.bak']))

    def test_a_report_server_that_refuses_connections_gets_the_report_kept(self):
        settings = dict(lab_settings(), ReportHost='127.0.0.4:8080')  # nothing listens there
        self.start(scenario([center(0)]), settings=settings)
        self.wait_evaluated()
        path = self.press_report(0)
        saved = read_bytes(linux_path(path))
        self.assertTrue(saved.startswith(BOM))
        report = saved[2:].decode('utf-16-le')
        self.assertIn('[中心服务器][127.0.0.11:9001]注册成功\r\n', report)
        self.assertTrue(report.endswith('QQ:\r\nFeedback:\r\n'))

    def test_a_server_that_never_answers_fails_the_upload_after_ten_seconds(self):
        self.start(scenario([center(0)], upload='silent'))
        self.wait_evaluated()
        probe = AnswerProbe()
        self.addCleanup(probe.stop)
        time.sleep(3)  # the probe is up and watching
        pressed = time.monotonic()
        path = self.press_report(0)
        waited = time.monotonic() - pressed
        self.assertGreaterEqual(waited, ANSWER_WAIT_S - 1)
        self.assertLess(waited, ANSWER_WAIT_S + 15)
        self.assertGreater(len(probe.answers), 20)  # it did watch the window
        self.assertLess(probe.stop(), BLOCKED_MS)
        self.assertEqual(read_bytes(linux_path(path)), BOM + self.uploaded_bytes(1)[0])

    def reports_folder(self):
        users = prefix_path('drive_c', 'users')
        name = next(n for n in os.listdir(users) if n != 'Public')
        return os.path.join(users, name, 'AppData', 'Local', 'Orvane', 'Menduro', 'Reports')

    def test_exit_during_an_upload_keeps_its_report(self):
        """退出 sends nothing itself, but waits for an upload in flight and keeps its report,
        as closing the window does."""
        self.start(scenario([center(0)], upload='silent'))
        self.wait_evaluated()
        folder = self.reports_folder()
        before = set(os.listdir(folder)) if os.path.isdir(folder) else set()
        self.program.driver('command', IDC_REPORT)
        self.program.wait_for(lambda s: not s['button']['enabled'], 10, 'the upload to start')
        time.sleep(4)
        exited = time.monotonic()
        self.program.driver('command', self.IDM_EXIT)
        self.assertEqual(self.program.wait_exit(timeout=60), 0)
        self.assertGreater(time.monotonic() - exited, 3)  # it waited for the upload
        saved = sorted(set(os.listdir(folder)) - before)
        self.assertEqual(len(saved), 1, saved)
        [sent] = self.uploaded_bytes(1)
        self.assertEqual(read_bytes(os.path.join(folder, saved[0])), BOM + sent)

    def test_reports_dated_ahead_never_push_out_the_one_just_saved(self):
        """Reports saved while the clock was set ahead carry later times in their names and
        file times than the report saved now: they go first, the new one and a genuine report
        of a minute ago stay."""
        self.start(scenario([center(0)], upload='error', upload_status=500))
        self.wait_evaluated()
        folder = self.reports_folder()
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(folder):  # reports of the session's earlier tests
            os.remove(os.path.join(folder, name))
        now = time.time()
        future = [f'menduro-report-20990101-0000{s:02}.txt' for s in range(KEPT)]
        for order, name in enumerate(future):
            path = os.path.join(folder, name)
            with open(path, 'wb') as f:
                f.write(b'future')
            os.utime(path, (now + 86400 + order, now + 86400 + order))
        genuine = time.strftime('menduro-report-%Y%m%d-%H%M%S.txt', time.localtime(now - 60))
        with open(os.path.join(folder, genuine), 'wb') as f:
            f.write(b'a minute ago')
        os.utime(os.path.join(folder, genuine), (now - 60, now - 60))
        path = linux_path(self.press_report(0))
        self.assertEqual(read_bytes(path), BOM + self.uploaded_bytes(1)[0])
        # 22 reports, 20 kept: the two oldest of those dated ahead go.
        self.assertEqual(sorted(os.listdir(folder)),
                         sorted(future[2:] + [genuine, os.path.basename(path)]))

    def save_report_item(self):
        self.program.wait_quiet()
        [file_menu] = [p for p in self.program.driver('menu')['menu'] if p['text'] == '文件(&F)']
        [item] = [i for i in file_menu['items'] if i['id'] == IDM_SAVE_REPORT]
        return item

    def test_save_report_is_offered_once_a_run_has_ended_and_writes_the_report(self):
        # The list download waits (less than its 16 s time-out), so the run stays in progress,
        # quietly, for a while.
        program = self.start(scenario([center(0)], delay=10))
        program.wait_for(lambda s: s['cells'][13][2] != '', 60, 'the local checks to end')
        item = self.save_report_item()
        self.assertEqual((item['text'], item['enabled']), ('保存报告(&S)...\tCtrl+S', False))

        self.wait_evaluated(timeout=60)
        self.assertTrue(self.save_report_item()['enabled'])
        program.driver('settext', 'qq', '42')
        program.driver('settext', 'problem', '画面卡住')
        log = program.state()['log']
        folder = prefix_path('drive_c', 'data')
        os.makedirs(folder, exist_ok=True)
        program.driver('chord', 'ctrl+s')  # the menu's shortcut, wherever the focus is
        dialog = program.driver('filedialog', 'C:\\data\\saved.txt')
        self.assertRegex(dialog['proposed'], r'^menduro-report-\d{8}-\d{6}(-\d+)?\.txt$')
        path = os.path.join(folder, 'saved.txt')
        deadline = time.monotonic() + 15
        while not os.path.exists(path) and time.monotonic() < deadline:
            time.sleep(0.1)
        saved = read_bytes(path)
        self.assertEqual(program.state()['log'], log)  # a save logs nothing

        # The file holds exactly the report the server is sent.
        program.driver('command', IDC_REPORT)
        program.wait_log(SENT_LINE)
        self.assertEqual(saved, BOM + self.uploaded_bytes(1)[0])


if __name__ == '__main__':
    unittest.main()
