"""Verdicts the user can trust: a re-check while requests are being sent, a list server that
answers with an error, failures that must not pass, and servers whose replies or addresses
are unusual, each as the user meets it against the lab."""
import os
import time
import unittest

from harness import (RC4_KEY, WEB_PORT, Lab, LabCase, center, endpoint,
                     lab_settings, rc4, scenario, user, web)

IDM_RECHECK, IDC_REPORT = 32778, 12000
FAILED_DOWNLOAD = '下载IP列表失败 - 未知错误'
CENTER_ROW, USER_ROW = 6, 7
SECURITY_ITEM = 13  # the row of the last local check


def listing(centers=(), users=(), **web_behaviour):
    """A lab whose server list names these entries, whatever servers the lab runs."""
    return {'key': RC4_KEY,
            'web': web(list={'center': list(centers), 'user': list(users)}, **web_behaviour)}


class Recheck(LabCase, unittest.TestCase):
    def test_recheck_while_sending_to_a_list_that_grows_evaluates_the_new_run_alone(self):
        server = center(0)
        lists = [{'center': [endpoint(server)] * 30, 'user': []},
                 {'center': [endpoint(server)] * 100, 'user': []}]
        program = self.start({'key': RC4_KEY, 'web': web(lists=lists), 'center': [server]})
        program.wait_log('中心服务器 开始测试')
        time.sleep(1)
        rechecked = time.time()
        program.driver('command', IDM_RECHECK)
        state = self.wait_evaluated(timeout=90)
        self.assertIsNone(program.process.poll(), 'the program ended')
        self.assertEqual(state['cells'][CENTER_ROW][2], '通过(100/100)')
        self.assertEqual(state['log'].count('中心服务器 测试成功'), 1)
        self.assertIn('开始检测系统版本', state['log'].split('\r\n')[0])
        # Each run pads its datagrams with its own random bytes.
        datagrams = self.lab.datagrams()
        first = [d['raw'] for d in datagrams if d['time'] < rechecked][:4]
        second = [d['raw'] for d in datagrams if d['time'] > rechecked][:4]
        self.assertEqual(len(first), 4)
        self.assertNotEqual(first, second)


    def test_closing_while_sending_ends_the_program_cleanly(self):
        server = center(0)
        program = self.start(listing([endpoint(server)] * 30) | {'center': [server]})
        program.wait_log('中心服务器 开始测试')
        time.sleep(1)
        program.driver('close')
        self.assertEqual(program.wait_exit(), 0)


class ListServerErrors(LabCase, unittest.TestCase):
    def test_a_failed_download_keeps_the_earlier_list_and_fails_both_rows(self):
        # A body sent in chunks or coded has no length that the file could be checked
        # against: even a complete one is refused, since a cut one looks the same.
        for case in ({'behaviour': 'error', 'status': 404}, {'behaviour': 'error', 'status': 500},
                     {'behaviour': 'close'}, {'behaviour': 'truncated'},
                     {'behaviour': 'chunked_cut'}, {'behaviour': 'chunked'},
                     {'behaviour': 'gzip_cut', 'cut': '60%'}, {'behaviour': 'gzip_broken'}):
            with self.subTest(**case):
                try:
                    self.check_failed_download(case)
                finally:
                    self.doCleanups()

    def check_failed_download(self, web_behaviour):
        earlier = rc4(b'127.0.0.11:9001\r\n---\r\n')

        def lay_out_earlier_list():
            folder = os.path.join(os.environ['WINEPREFIX'], 'drive_c', 'menduro')
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, 'check_iplist.conf'), 'wb') as f:
                f.write(earlier)

        program = self.start(listing(['127.0.0.11:9001'], **web_behaviour),
                             prepare=lay_out_earlier_list)
        state = self.wait_evaluated(timeout=60)
        self.assertEqual(state['log'].count(FAILED_DOWNLOAD), 1)
        self.assertNotIn('开始测试', state['log'])
        self.assertEqual(state['cells'][CENTER_ROW][2], '未通过(0/0)')
        self.assertEqual(state['cells'][USER_ROW][2], '未通过(0/0)')
        self.assertIn('中心服务器 测试失败', state['log'])
        with open(os.path.join(program.dir, 'check_iplist.conf'), 'rb') as f:
            self.assertEqual(f.read(), earlier)
        self.assertFalse(os.path.exists(os.path.join(program.dir, 'check_iplist.new')))

    def test_a_recheck_whose_list_server_answers_404_shows_no_earlier_verdict(self):
        program = self.start(scenario([center(0)], [user(0)]))
        state = self.wait_evaluated()
        self.assertEqual(state['cells'][CENTER_ROW][2], '通过(1/1)')
        self.lab.stop()
        failing = Lab(listing(behaviour='error', status=404))
        self.addCleanup(failing.stop)
        program.driver('command', IDM_RECHECK)
        state = program.wait_for(
            lambda s: '测试失败' in s['log'] and s['button']['enabled'], 60, 'the re-check')
        self.assertEqual(state['log'].count(FAILED_DOWNLOAD), 1)
        self.assertEqual(state['cells'][CENTER_ROW][2:4], ['未通过(0/0)', '详情'])
        self.assertEqual(state['cells'][USER_ROW][2:4], ['未通过(0/0)', '详情'])
        self.assertIn('用户服务器 测试失败', state['log'])

    def test_a_first_run_whose_list_server_refuses_still_lets_the_report_go(self):
        # Nothing listens for the list; the report server is elsewhere.
        reports = Lab({'web': web(address='127.0.0.3')})
        self.addCleanup(reports.stop)
        settings = lab_settings() | {'ReportHost': f'127.0.0.3:{WEB_PORT}'}
        program = self.start({}, settings=settings)
        state = self.wait_evaluated(timeout=60)
        self.assertIn(FAILED_DOWNLOAD, state['log'])
        self.assertEqual(state['cells'][CENTER_ROW][2], '未通过(0/0)')
        program.driver('command', IDC_REPORT)
        program.wait_for(lambda s: reports.uploads(), 30, 'the report upload')
        [upload] = reports.uploads()
        self.assertIn('系统版本:', upload['report'])

    def test_a_program_folder_too_long_for_the_list_path_fails_the_download(self):
        # C:\\ and the folder make 245 characters: the program's own path still fits in 259,
        # the list's path does not.
        folder = 'menduro\\' + 'f' * 234
        self.assertLess(len('C:\\' + folder + '\\menduro.exe'), 260)
        self.assertGreater(len('C:\\' + folder + '\\check_iplist.conf'), 259)
        self.start(scenario([center(0)], [user(0)]), folder=folder)
        state = self.wait_evaluated(timeout=60)
        self.assertIn(FAILED_DOWNLOAD, state['log'])
        self.assertNotIn('开始测试', state['log'])
        self.assertEqual(state['cells'][CENTER_ROW][2], '未通过(0/0)')
        self.assertEqual(self.lab.requests(), [])


class FailuresFail(LabCase, unittest.TestCase):
    def test_requests_that_could_not_be_sent_fail_their_rows(self):
        # Port 0 cannot be sent to.
        self.start(listing(['127.0.0.11:0'], ['127.0.0.21:0']))
        state = self.wait_evaluated()
        self.assertIn('[中心服务器][127.xxx.xxx.11:0] 发送失败', state['log'])
        self.assertIn('[用户服务器][127.xxx.xxx.21:0] 发送失败', state['log'])
        self.assertEqual(state['cells'][CENTER_ROW][2], '未通过(0/1)')
        self.assertEqual(state['cells'][USER_ROW][2], '未通过(0/1)')
        self.assertIn('中心服务器 测试失败', state['log'])

    def test_failure_replies_fail_their_rows_though_every_reply_came_in_time(self):
        self.start(scenario([center(0, behaviour='fail')], [user(0, behaviour='fail')]))
        state = self.wait_evaluated()
        self.assertIn('[中心服务器][127.xxx.xxx.11:9001]查询失败(0)', state['log'])
        self.assertIn('[用户服务器][127.xxx.xxx.21:9101]登录失败(0)', state['log'])
        self.assertNotIn('超时', state['log'])
        self.assertEqual(state['cells'][CENTER_ROW][2], '未通过(0/1)')
        self.assertEqual(state['cells'][USER_ROW][2], '未通过(0/1)')
        self.assertIn('用户服务器 测试失败', state['log'])

    def test_a_list_naming_no_server_passes_neither_row(self):
        # The list server answers with a list naming no server: nothing was tested.
        self.start(listing())
        state = self.wait_evaluated()
        self.assertEqual(state['cells'][CENTER_ROW][2], '未通过(0/0)')
        self.assertEqual(state['cells'][USER_ROW][2], '未通过(0/0)')
        self.assertIn('中心服务器 测试失败', state['log'])
        self.assertIn('用户服务器 测试失败', state['log'])
        self.assertNotIn('测试成功', state['log'])
        self.assertTrue(state['button']['enabled'])

    def test_a_server_answering_twice_does_not_end_the_wait_for_another(self):
        # Four center replies would make up for the user server's reply, which comes later.
        self.start(scenario([center(0, repeat=2)], [user(0, behaviour='late', delay=2.5)]))
        state = self.wait_evaluated()
        log = state['log']
        self.assertEqual(state['cells'][USER_ROW][2], '通过(1/1)')
        self.assertLess(log.index('登陆成功(1)'), log.index('用户服务器 测试成功'))


class RepliesCountOnlyForTheirRequests(LabCase, unittest.TestCase):
    def test_register_replies_to_every_request_leave_the_query_unanswered(self):
        # The register's reply comes after the query went out (100 ms after the register):
        # it stops the register's time-out only, and the query's writes its line. With one
        # timer for both, the query failed without a line, and a register answered before
        # the query went out was written off as timed out with it.
        self.start(scenario([center(0, behaviour='unknown', unknown_command=2, delay=0.3)]))
        state = self.wait_evaluated()
        log = state['log']
        self.assertEqual(log.count('[中心服务器][127.xxx.xxx.11:9001]注册成功'), 1)
        self.assertNotIn('查询成功', log)
        self.assertIn('[中心服务器][127.xxx.xxx.11:9001] 查询超时', log)
        self.assertNotIn('注册超时', log)
        self.assertEqual(state['cells'][CENTER_ROW][2], '未通过(0/1)')
        self.assertIn('中心服务器 测试失败', log)

    def test_replies_after_the_time_out_line_change_no_verdict(self):
        self.start(scenario([center(0, behaviour='late', delay=3.5)],
                            [user(0, behaviour='late', delay=3.5)]))
        state = self.wait_evaluated()
        log = state['log']
        for timed_out, late in (('注册超时', '注册成功'), ('查询超时', '查询成功(1)'),
                                ('登录超时', '登陆成功(1)')):
            self.assertLess(log.index(timed_out), log.index(late))
        self.assertEqual(state['cells'][CENTER_ROW][2], '未通过(0/1)')
        self.assertEqual(state['cells'][USER_ROW][2], '未通过(0/1)')
        self.assertNotIn('测试成功', log)


class ReportOfAnEndedRun(LabCase, unittest.TestCase):
    def test_a_report_pressed_as_a_recheck_starts_sends_nothing_until_the_run_ends(self):
        program = self.start(scenario([center(0)], [user(0)]))
        self.wait_evaluated()
        program.driver('command', IDM_RECHECK)
        program.driver('command', IDC_REPORT)
        state = program.state()
        self.assertFalse(state['button']['enabled'])
        state = self.wait_evaluated()
        self.assertEqual(self.lab.uploads(), [])
        self.assertNotIn('发送检测日志', state['log'])
        program.driver('command', IDC_REPORT)
        program.wait_log('成功发送检测日志及反馈')
        [upload] = self.lab.uploads()
        self.assertIn('[用户服务器][127.0.0.21:9101]登陆成功(1)', upload['report'])

    def test_closing_during_a_recheck_sends_that_runs_report_when_it_ends(self):
        program = self.start(scenario([center(0)], [user(0)], delay=3))
        self.wait_evaluated()
        program.driver('command', IDM_RECHECK)
        program.wait_log('开始检测系统版本')
        program.driver('close')
        self.assertEqual(program.wait_exit(timeout=60), 0)
        [upload] = self.lab.uploads()
        self.assertIn('[中心服务器][127.0.0.11:9001]注册成功', upload['report'])
        self.assertEqual(len(self.lab.requests()), 2 + 1)  # two list downloads, one upload

    def test_entries_beyond_256_of_a_kind_are_named_in_the_log(self):
        server = user(0)
        self.start(listing([], [endpoint(server)] * 257) | {'user': [server]})
        state = self.wait_evaluated(timeout=90)
        self.assertIn('IP列表的用户服务器超过256个，另有1个未测试', state['log'])
        self.assertEqual(state['cells'][USER_ROW][2], '通过(256/256)')


class UnusualServers(LabCase, unittest.TestCase):
    def test_servers_whose_address_plus_port_is_a_window_timer_are_timed_alone(self):
        # 127.0.255.255 in memory order plus these ports wraps to 10 (the finish poll) and 30
        # (the name resolution time-out).
        finish, dns = 65419, 65439
        answering = center(0, address='127.0.255.255', port=finish)
        silent = user(0, address='127.0.255.255', port=dns, behaviour='silent')
        self.start(scenario([answering], [silent]))
        state = self.wait_evaluated()
        self.assertEqual(state['cells'][CENTER_ROW][2], '通过(1/1)')
        self.assertEqual(state['cells'][USER_ROW][2], '未通过(0/1)')
        self.assertIn(f'[用户服务器][127.xxx.xxx.255:{dns}] 登录超时', state['log'])
        time.sleep(4)
        self.assertNotIn('域名解析超时', self.program.state()['log'])

    def test_a_reply_from_another_port_of_the_server_is_accepted(self):
        self.start(scenario([center(0, from_port=9901)], [user(0, from_port=9902)]))
        state = self.wait_evaluated()
        self.assertNotIn('超时', state['log'])
        self.assertEqual(state['cells'][CENTER_ROW][2], '通过(1/1)')
        self.assertEqual(state['cells'][USER_ROW][2], '通过(1/1)')


if __name__ == '__main__':
    unittest.main()
