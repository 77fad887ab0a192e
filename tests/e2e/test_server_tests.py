"""The server tests end to end against the lab: the requests and their order, replies,
time-outs, the evaluation with its repairs, and the report at the end of a run."""
import os
import re
import time
import unittest

from harness import HOST_NAMES, LabCase, center, prefix_path, scenario, user

HOSTS = prefix_path('drive_c', 'windows', 'system32', 'drivers', 'etc', 'hosts')
CENTER_ROW, USER_ROW, OS_ROW = 6, 7, 10
IDM_RECHECK = 32778


def config_path(*folder):
    """PelkorConfig.ini under the prefix user's profile, created empty."""
    users = prefix_path('drive_c', 'users')
    name = next(n for n in os.listdir(users) if n != 'Public')
    path = os.path.join(users, name, 'AppData', *folder, 'PelkorConfig.ini')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write('[P2PBase]\r\n')
    return path


def read(path, encoding='latin-1'):
    with open(path, 'rb') as f:
        return f.read().decode(encoding)


class Exchange(LabCase, unittest.TestCase):
    def test_every_server_is_asked_in_order_and_the_run_passes_at_the_first_tick(self):
        centers, users = [center(0), center(1), center(2)], [user(0), user(1)]
        self.start(scenario(centers, users))
        state = self.wait_evaluated()
        datagrams = self.lab.datagrams()
        # The first tick comes a second after the last request; the sixth would be six.
        # Read from the program's own stamp (whole seconds): reading the window's state
        # takes seconds on a loaded machine.
        stamp = re.search(r'\[([-\d]+ [:\d]+)\] 中心服务器 测试', state['log']).group(1)
        evaluated_at = time.mktime(time.strptime(stamp, '%y-%m-%d %H:%M:%S'))
        self.assertLess(evaluated_at - datagrams[-1]['time'], 4.5)
        expected = [(1, '127.0.0.11:9001'), (72, '127.0.0.11:9001'), (1, '127.0.0.12:9002'),
                    (72, '127.0.0.12:9002'), (1, '127.0.0.13:9003'), (72, '127.0.0.13:9003'),
                    (76, '127.0.0.21:9101'), (76, '127.0.0.22:9102')]
        self.assertEqual([(d['command'], d['address']) for d in datagrams], expected)
        for d in datagrams:
            self.assertTrue(d['decoded'], d)
            self.assertEqual(d['problems'], [], d)
        # 100 ms apart as sent; a loaded lab may read two of them back to back, so only
        # their span is bounded (sent all at once, they span nothing).
        self.assertGreaterEqual(datagrams[-1]['time'] - datagrams[0]['time'], 0.4)
        cells = state['cells']
        self.assertEqual(cells[CENTER_ROW][2:4], ['通过(3/3)', '详情'])
        self.assertEqual(cells[USER_ROW][2:4], ['通过(2/2)', '详情'])
        self.assertEqual(cells[CENTER_ROW][4], '')  # the center host led to a listed server
        self.assertNotIn('超时', state['log'])
        self.assertIn('中心服务器 测试成功', state['log'])
        self.assertIn('用户服务器 测试成功', state['log'])

    def test_a_silent_center_server_times_out_and_fails_at_the_sixth_tick(self):
        self.start(scenario([center(0), center(1, behaviour='silent')], [user(0)]))
        started = time.monotonic()
        state = self.wait_evaluated()
        self.assertGreaterEqual(time.monotonic() - started, 5)
        self.assertIn('[中心服务器][127.xxx.xxx.12:9002] 注册超时', state['log'])
        self.assertIn('[中心服务器][127.xxx.xxx.12:9002] 查询超时', state['log'])
        self.assertEqual(state['cells'][CENTER_ROW][2], '未通过(1/2)')
        self.assertEqual(state['cells'][USER_ROW][2], '通过(1/1)')
        self.assertIn('中心服务器 测试失败', state['log'])

    def test_a_reply_from_another_address_is_ignored(self):
        self.start(scenario([center(0, behaviour='other_address')]))
        state = self.wait_evaluated()
        self.assertNotIn('注册成功', state['log'])
        self.assertIn('[中心服务器][127.xxx.xxx.11:9001] 注册超时', state['log'])
        self.assertEqual(state['cells'][CENTER_ROW][2], '未通过(0/1)')

    def test_data_frames_are_logged_and_a_bad_checksum_says_crc_fail(self):
        self.start(scenario([center(0, behaviour='bad_crc'), center(1, behaviour='data_frame')]))
        state = self.wait_evaluated()
        self.assertEqual(state['log'].count('DATA: kid=4660'), 4)
        self.assertEqual(state['log'].count('crc fail'), 2)
        self.assertEqual(state['cells'][CENTER_ROW][2], '未通过(0/2)')
        # A frame that fails its checks answers nothing: its requests time out on the row.
        self.assert_timed_out(state, ['127.xxx.xxx.11:9001'])

    def test_unknown_commands_garbage_short_and_truncated_answers_do_not_count(self):
        # Each of them is dropped as if it never came: the server's time-out still writes its
        # lines on the row. A one-byte frame once stopped the time-out, leaving the row failed
        # without a line about its server.
        self.start(scenario([center(0, behaviour='unknown'),
                             center(1, behaviour='garbage', garbage_length=40),
                             center(2, behaviour='truncated'),
                             center(3, behaviour='frame', frame_hex='00'),  # a data frame
                             center(4, behaviour='frame', frame_hex='01'),  # a command frame
                             center(5, behaviour='garbage', garbage_length=1)]))
        state = self.wait_evaluated()
        self.assertEqual(state['log'].count('Unknown CMD=5'), 2)
        self.assertNotIn('DATA:', state['log'])
        self.assertEqual(state['cells'][CENTER_ROW][2], '未通过(0/6)')
        self.assert_timed_out(state, [f'127.xxx.xxx.{11 + i}:{9001 + i}' for i in range(6)])

    def assert_timed_out(self, state, servers):
        for server in servers:
            for line in ('注册超时', '查询超时'):
                self.assertIn(f'[中心服务器][{server}] {line}', state['log'])


class Repairs(LabCase, unittest.TestCase):
    # The center host resolves to an address that is no listed center server, so the
    # machine's name resolution is taken to be wrong. Center 1 answers faster than center 0.
    ELSEWHERE = {HOST_NAMES[1]: '127.0.0.99'}
    CENTERS = [center(0, delay=0.3), center(1)]

    def test_hosts_and_downloader_config_are_pointed_at_the_fastest_center(self):
        config = config_path('LocalLow', 'Orvane', 'Common')
        with open(HOSTS, 'w', newline='') as f:
            f.write('127.0.0.1 localhost\r\n10.9.9.9 CENTER.lab.test portal.lab.test\r\n'
                    '10.9.9.9 center.lab.test.cn\r\n\r\n# end\r\n')
        self.start(scenario(self.CENTERS), host_names=self.ELSEWHERE)
        state = self.wait_evaluated()
        self.assertEqual(read(HOSTS), '127.0.0.1 localhost\r\n10.9.9.9 portal.lab.test\r\n'
                                      '# end\r\n'
                                      '\r\n127.0.0.12 center.lab.test\r\n'
                                      '\r\n127.0.0.12 center.lab.test.cn\r\n')
        self.assertIn('force_udp_cp_host=127.0.0.12', read(config))
        self.assertIn('中心服务器修复 - 修复配置OK', state['log'])
        self.assertIn('中心服务器修复 - 修改Host成功', state['log'])
        self.assertEqual(state['cells'][CENTER_ROW][4], '已修复')

    def test_a_hosts_file_that_cannot_be_replaced_stays_intact(self):
        original = '127.0.0.1 localhost\r\n10.9.9.9 center.lab.test\r\n'
        with open(HOSTS, 'w', newline='') as f:
            f.write(original)
        self.start(scenario(self.CENTERS), host_names=self.ELSEWHERE)
        self.program.driver('holdfile', r'C:\windows\system32\drivers\etc\hosts')
        state = self.wait_evaluated()
        self.assertIn('中心服务器修复 - 修改Host失败（errorcode=2）', state['log'])
        self.assertEqual(read(HOSTS), original)
        self.assertIn('127.0.0.12 center.lab.test', read(HOSTS + '_new'))
        self.assertEqual(state['cells'][CENTER_ROW][4], '')

    def test_a_failed_repair_does_not_stand_beside_an_earlier_runs_repair_word(self):
        with open(HOSTS, 'w', newline='') as f:
            f.write('127.0.0.1 localhost\r\n')
        self.start(scenario(self.CENTERS), host_names=self.ELSEWHERE)
        self.assertEqual(self.wait_evaluated()['cells'][CENTER_ROW][4], '已修复')
        self.program.driver('holdfile', r'C:\windows\system32\drivers\etc\hosts')
        self.program.driver('command', IDM_RECHECK)
        state = self.program.wait_log('用户服务器 测试', timeout=40)
        self.assertIn('中心服务器修复 - 修改Host失败（errorcode=2）', state['log'])
        self.assertEqual(state['cells'][CENTER_ROW][4], '')


class Details(LabCase, unittest.TestCase):
    def test_a_details_link_shows_its_rows_lines_as_written_and_leads_back(self):
        self.start(scenario([center(0)], [user(0)]))
        self.wait_evaluated()
        self.program.wait_quiet()
        whole = self.program.state()['log']
        self.assertEqual(self.program.driver('cursor', CENTER_ROW, 3)['cursor'], 'hand')
        self.assertEqual(self.program.driver('cursor', OS_ROW, 3)['cursor'], 'arrow')  # "6.1"

        # Masked as the whole log shows them, in the order they came, under the way back.
        self.program.driver('click', CENTER_ROW, 3)
        state = self.program.wait_for(lambda s: s['log'].startswith('返回全部日志'))
        self.assertEqual(state['log'].split('\r\n'),
                         ['返回全部日志',
                          '[中心服务器][127.xxx.xxx.11:9001]注册成功',
                          '[中心服务器][127.xxx.xxx.11:9001]查询成功(1)', ''])

        # A cell that is not exactly "详情" is no link: the pane stays as it is.
        self.program.driver('click', OS_ROW, 3)
        time.sleep(0.5)
        self.assertEqual(self.program.state()['log'], state['log'])

        self.program.driver('click', USER_ROW, 3)
        state = self.program.wait_for(lambda s: '用户服务器' in s['log'])
        self.assertEqual(state['log'], '返回全部日志\r\n[用户服务器][127.xxx.xxx.21:9101]登陆成功(1)\r\n')

        self.program.driver('logclick', 20, 8)  # on the first line's link
        self.assertEqual(self.program.wait_for(lambda s: s['log'] == whole)['log'], whole)

        # Esc in the pane is the other way back.
        self.program.driver('click', CENTER_ROW, 3)
        self.program.wait_for(lambda s: s['log'].startswith('返回全部日志'))
        self.program.driver('logclick', 20, 40)  # on a line of the row, not on the link
        self.program.driver('key', 'escape')
        self.assertEqual(self.program.wait_for(lambda s: s['log'] == whole)['log'], whole)

        # A new run shows its whole log, even when a row's lines were shown when it started.
        self.program.driver('click', USER_ROW, 3)
        self.program.wait_for(lambda s: s['log'].startswith('返回全部日志'))
        self.program.driver('command', IDM_RECHECK)
        state = self.program.wait_log('用户服务器 测试', timeout=40)
        self.assertNotIn('返回全部日志', state['log'])
        self.assertIn('开始检测系统版本', state['log'])


class EndOfRun(LabCase, unittest.TestCase):
    def test_closing_after_an_evaluated_run_uploads_before_exiting(self):
        self.start(scenario([center(0)], [user(0)]))
        self.wait_evaluated()
        self.program.driver('close')
        self.assertEqual(self.program.wait_exit(), 0)
        [upload] = self.lab.uploads()
        self.assertTrue(upload['ok'], upload['problems'])
        self.assertIn('[用户服务器][127.0.0.21:9101]登陆成功(1)\r\n', upload['report'])


if __name__ == '__main__':
    unittest.main()
