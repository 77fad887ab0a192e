"""Rows 4 and 5 ("后台存活", "后台通讯") and their log lines against the background service
stand-in: not running, live and reachable, live but refusing, stale and ignored slots in its
table, several live slots, and a port that never answers."""
import re
import time
import unittest

from harness import Program, lab_settings
from player import ServiceStandIn

DONE = '本机服务检测完成'
IDM_RECHECK = 32778
STALE, FUTURE = 600, -3600  # heartbeat ages in seconds


def running(label, port):
    return f'{label} 本机服务正在运行, 通信端口 ：{port}\r\n'


def not_running(label):
    return [f'{label} 本机服务未运行\r\n', f'{label} 与本机服务通信失败\r\n']


class LocalService(unittest.TestCase):
    # name, stand-ins {generation: (slots, listening ports)}, results of rows 4 and 5, lines
    # in this order, texts never logged, slots expected afterwards {generation: {index: slot}}
    # (None: as the stand-in wrote it).
    CASES = [
        ('nothing running', {}, ('未通过', '未通过'),
         not_running('V2.0') + [DONE, '开始检测本机服务并进行通信测试...'] +
         not_running('V1.0'), ['正在运行'], {}),
        ('V2.0 reachable, V1.0 not running', {2: ([(3, 27101, 0)], [27101])}, ('通过', '通过'),
         [running('V2.0', 27101), 'V2.0 与本机服务通信正常\r\n'] + not_running('V1.0'),
         ['V2.0 本机服务未运行', 'errcode'], {2: {0: None}}),
        ('live but refusing, a stale slot and a state-2 slot',
         {2: ([(3, 27102, STALE), (2, 27103, 0), (3, 27104, 0)], [])}, ('通过', '未通过'),
         [running('V2.0', 27104), 'V2.0 与本机服务通信失败(errcode:10061)\r\n'] +
         not_running('V1.0'),
         ['27102', '27103', '通信正常'], {2: {0: (0, 0, 0), 1: None, 2: None}}),
        ('two live slots, one reachable through the low 16 bits of its port',
         {1: ([(3, 0x10000 + 27105, 0), (4, 27106, FUTURE)], [27105])}, ('通过', '通过'),
         not_running('V2.0') +
         [running('V1.0', 0x10000 + 27105), 'V1.0 与本机服务通信正常\r\n',
          running('V1.0', 27106), 'V1.0 与本机服务通信失败(errcode:10061)\r\n'],
         [], {1: {0: None, 1: None}}),
    ]

    def test_rows_lines_and_table_by_service(self):
        for name, services, results, lines, absent, tables in self.CASES:
            with self.subTest(name):
                standins = {generation: ServiceStandIn(generation, slots, listen)
                            for generation, (slots, listen) in services.items()}
                try:
                    written = {g: s.table() for g, s in standins.items()}
                    state = self.run_program()
                    for generation, expected in tables.items():
                        table = standins[generation].table()
                        for index, slot in expected.items():
                            self.assertEqual(table[index], slot or written[generation][index],
                                             f'slot {index} of generation {generation}')
                finally:
                    for standin in standins.values():
                        standin.stop()
                self.assertEqual((state['cells'][4][2:4], state['cells'][5][2:4]),
                                 ([results[0], '详情'], [results[1], '详情']))
                section = self.section(state['log'])
                self.assert_in_order(section, lines)
                for text in absent:
                    self.assertNotIn(text, section)

    def run_program(self):
        program = Program(lab_settings())
        try:
            return program.wait_for(lambda s: s['log'].count(DONE) == 2, 30,
                                    'both generations probed')
        finally:
            program.close()

    @staticmethod
    def section(log):
        """The local service check's part of the log: both probes, "V2.0" first."""
        start = log.index('开始检测本机服务并进行通信测试...')
        return log[start:log.rindex(DONE)]

    def assert_in_order(self, section, lines):
        position = 0
        for line in lines:
            found = section.find(line, position)
            self.assertGreaterEqual(found, 0, f'{line!r} missing or out of order in {section!r}')
            position = found + len(line)


class UnusableTable(unittest.TestCase):
    def test_a_table_never_committed_is_left_unread_and_said_so(self):
        # Any program of the session may create the service's table first, reserved and never
        # committed: on Windows the first read of such a view faults and would end the
        # program. (Wine reads it as zeros, and shows a page committed by another process
        # as reserved still, so a table committed later cannot be tried here. Wine also maps
        # a read-only or too short table as if it were whole and writable.) Such a table hides
        # whether the service runs: both rows fail with a line saying why, and their cause is
        # the table, not a service that is down.
        standin = ServiceStandIn(2, reserve=True)
        self.addCleanup(standin.stop)
        program = Program(lab_settings())
        self.addCleanup(program.close)
        # The checks after it ran in a program that is still up.
        state = program.wait_log('开始检测LSP')
        self.assertIsNone(program.process.poll(), 'the program ended')
        self.assertEqual((state['cells'][4][2:4], state['cells'][5][2:4]),
                         (['未通过', '详情'], ['未通过', '详情']))
        section = LocalService.section(state['log'])
        LocalService.assert_in_order(
            self, section, ['V2.0 本机服务状态表无法使用(内存未提交)\r\n',
                            'V2.0 与本机服务通信失败\r\n', DONE] + not_running('V1.0'))
        self.assertNotIn('V2.0 本机服务未运行', section)
        # Its 详情, opened while the run goes on, starts with the cause and what to do.
        program.driver('click', 4, 3)
        shown = program.wait_log('返回全部日志')
        self.assertTrue(shown['log'].startswith(
            '返回全部日志\r\n原因：播放器后台服务的状态表无法读取\r\n'
            '建议：请重新启动播放器；仍然如此请重启电脑\r\n'
            'V2.0 本机服务状态表无法使用(内存未提交)\r\n'), shown['log'])
        # The run's later lines, to its end and headline, leave it in place.
        ended = program.wait_for(lambda s: s['status'].startswith('发现'), 60, 'the headline')
        self.assertTrue(ended['log'].startswith('返回全部日志'), ended['log'])


class SilentPort(unittest.TestCase):
    def test_sixteen_slots_of_silent_ports_end_the_check_within_one_time_out(self):
        # Every slot of the table is live and names one of two ports that drop connection
        # attempts: tried one after another they took 16 times 5 s.
        slots = [(3, 27120 + i % 2, 0) for i in range(16)]
        standin = ServiceStandIn(2, slots, drop=[27120, 27121])
        self.addCleanup(standin.stop)
        program = Program(lab_settings())
        self.addCleanup(program.close)
        state = program.wait_for(lambda s: s['log'].count(DONE) == 2, 60, 'both generations')
        section = LocalService.section(state['log'])
        for port in (27120, 27121):
            self.assertEqual(section.count(running('V2.0', port)), 1)
        self.assertEqual(section.count('V2.0 与本机服务通信失败(errcode:10060)\r\n'), 2)
        self.assertEqual([state['cells'][4][2], state['cells'][5][2]], ['通过', '未通过'])
        # From the check's first stamped line to its last, read from the program's own stamps
        # (whole seconds): one time-out of 5 s, not one per slot.
        stamps = [time.mktime(time.strptime(stamp, '%y-%m-%d %H:%M:%S')) for stamp in
                  re.findall(r'\[([-\d]+ [:\d]+)\] (?:开始检测本机服务|本机服务检测完成)',
                             state['log'])]
        self.assertEqual(len(stamps), 4)
        self.assertLessEqual(stamps[-1] - stamps[0], 8)

    def test_recheck_while_a_connection_test_waits(self):
        # The service's port drops connection attempts; a blocking connect would wait over
        # two minutes for the system to give up.
        standin = ServiceStandIn(2, [(3, 27110, 0)], drop=[27110])
        self.addCleanup(standin.stop)
        program = Program(lab_settings())
        self.addCleanup(program.close)
        program.wait_log('开始检测本机服务并进行通信测试...')
        time.sleep(1)
        rechecked = time.monotonic()
        program.driver('command', IDM_RECHECK)
        timed_out = 'V2.0 与本机服务通信失败(errcode:10060)\r\n'
        program.wait_log(timed_out, timeout=40)
        # The stop wait, the new run's first checks and one bounded connection test.
        self.assertLess(time.monotonic() - rechecked, 25)
        time.sleep(5)  # past the end of the first run's connection test
        state = program.wait_for(lambda s: s['log'].count(DONE) == 2, 30, 'the new run')
        # Only the new run's lines: the first run's test ended after it was replaced.
        self.assertEqual(state['log'].count('开始检测安装信息...'), 1)
        self.assertEqual(state['log'].count(timed_out), 1)
        self.assertEqual([state['cells'][4][2], state['cells'][5][2]], ['通过', '未通过'])


if __name__ == '__main__':
    unittest.main()
