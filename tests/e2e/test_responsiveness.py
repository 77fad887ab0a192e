"""The window keeps answering and painting whatever the servers do: a name server that never
answers, a report server that takes no connection, a center server that floods replies. The
bounds are generous (seconds), and widened by an idle control program measured at the same
time: they catch a blocked window, not a slow machine."""
import re
import sys
import time
import unittest

from harness import (HOST_NAMES, AnswerProbe, DeadNameServer, DroppingServer, FloorWindow, Lab,
                     LabCase, PaintProbe, center, lab_settings, scenario, session_replacements,
                     set_host_names, user, web)

IDC_REPORT = 12000
IDM_RECHECK = 32778
CENTER_ROW = 6
BLOCKED_MS = 3000      # blocked: a machine loaded 15 deep stretches an answer, never this far
UPLOAD_BOUND_S = 15
SENT_LINE = '成功发送检测日志及反馈'
DEAD_REPORT_ADDRESS, DEAD_REPORT_PORT = '127.0.0.4', 8080


class WindowAnswers(LabCase, unittest.TestCase):
    EXIT_BY_MENU = True

    def watch_window(self, probe_class=AnswerProbe, class_name='MENDURO'):
        """A probe on the window from now on; start it once the program runs, since a session
        replaced during the program's start takes every window of the old one with it."""
        probe = probe_class(class_name)
        self.addCleanup(probe.stop)
        return probe

    def start_beside_control(self, probe_class, *args, **kwargs):
        """Starts an idle floor program, then the program; returns a probe on the floor
        program of the session the program runs in."""
        replaced = session_replacements()
        floor = FloorWindow()
        self.addCleanup(floor.stop)
        self.start(*args, **kwargs)
        if session_replacements() != replaced:
            floor = FloorWindow()
            self.addCleanup(floor.stop)
        control = self.watch_window(probe_class, 'FLOOR')
        self.assertTrue(control.wait_watching(), 'the floor program showed no window')
        return control

    def assert_window_answered(self, probe):
        self.assertGreater(len(probe.answers), 20)  # it did watch the window
        self.assertLess(probe.stop(), BLOCKED_MS)

    def test_a_name_server_that_never_answers_leaves_the_window_answering(self):
        dead = DeadNameServer()
        self.addCleanup(dead.stop)
        # Only the center server host is in the hosts file: the four others block.
        program = self.start(scenario([center(0)], [user(0)]),
                             host_names={HOST_NAMES[1]: '127.0.0.11'})
        probe = self.watch_window()
        program.wait_log(f'{HOST_NAMES[4]} 域名解析超时', timeout=90)
        state = self.wait_evaluated(timeout=60)
        time.sleep(12)  # the abandoned look-ups give up meanwhile
        self.assert_window_answered(probe)
        log = program.state()['log']

        starts = [log.index(f'开始解析域名{name}.....') for name in HOST_NAMES]
        self.assertEqual(starts, sorted(starts))
        for i in (0, 2, 3, 4):
            timed_out = log.index(f'{HOST_NAMES[i]} 域名解析超时')
            self.assertGreater(timed_out, starts[i])
            if i < 4:
                self.assertLess(timed_out, starts[i + 1])
            # The late answer of an abandoned look-up changes nothing.
            self.assertNotIn(f'{HOST_NAMES[i]} 解析失败', log)
            self.assertNotIn(f'完成解析域名{HOST_NAMES[i]}\r', log)
        self.assertIn('[1] : 127.0.0.11', log)
        self.assertIn(f'完成解析域名{HOST_NAMES[1]}', log)
        self.assertEqual(state['cells'][6][2], '通过(1/1)')

    def start_with_dead_report_server(self):
        dropping = DroppingServer(DEAD_REPORT_ADDRESS, DEAD_REPORT_PORT)
        self.addCleanup(dropping.stop)
        settings = dict(lab_settings(), ReportHost=f'{DEAD_REPORT_ADDRESS}:{DEAD_REPORT_PORT}')
        program = self.start(scenario([center(0)]), settings=settings)
        self.wait_evaluated()
        return program, dropping

    def test_an_upload_to_a_dead_report_server_gives_up_and_a_later_one_succeeds(self):
        program, dropping = self.start_with_dead_report_server()
        probe = self.watch_window()
        time.sleep(3)  # the probe is up and watching
        pressed = time.monotonic()
        program.driver('command', IDC_REPORT)
        self.assertFalse(program.state()['button']['enabled'])  # in flight
        program.wait_for(lambda s: s['button']['enabled'], UPLOAD_BOUND_S + 15,
                         'the upload to give up')
        self.assertLess(time.monotonic() - pressed, UPLOAD_BOUND_S + 10)
        self.assert_window_answered(probe)
        self.assertNotIn(SENT_LINE, program.state()['log'])

        dropping.stop()
        back = Lab({'web': web(address=DEAD_REPORT_ADDRESS, port=DEAD_REPORT_PORT)})
        self.addCleanup(back.stop)
        program.driver('command', IDC_REPORT)
        program.wait_log(SENT_LINE)
        self.assertEqual(len(back.uploads()), 1)

    def test_closing_after_a_run_with_a_dead_report_server_ends_within_the_bound(self):
        program, _ = self.start_with_dead_report_server()
        closed = time.monotonic()
        program.driver('close')
        time.sleep(1)
        self.assertFalse(program.state()['visible'])  # gone from the screen at once
        self.assertEqual(program.wait_exit(timeout=UPLOAD_BOUND_S + 15), 0)
        self.assertLess(time.monotonic() - closed, UPLOAD_BOUND_S + 10)

    def test_a_center_server_flooding_replies_neither_delays_the_run_nor_freezes_the_window(self):
        # 500 copies a second of each of its two replies: 1000 replies a second, each posting
        # a message, far more than the window handles between two of its timer messages. A
        # silent center keeps the run waiting for its sixth finish tick meanwhile.
        control = self.start_beside_control(
            PaintProbe, scenario([center(0, behaviour='flood', rate=500, duration=30),
                                  center(1, behaviour='silent')], [user(0)]))
        probe = self.watch_window()
        paints = self.watch_window(PaintProbe)
        state = self.wait_evaluated(timeout=60)
        # Read from the program's own stamp: reading the window state takes its time.
        stamp = re.search(r'\[([-\d]+ [:\d]+)\] 中心服务器 测试', state['log']).group(1)
        evaluated_at = time.mktime(time.strptime(stamp, '%y-%m-%d %H:%M:%S'))
        last_request = self.lab.datagrams()[-1]['time']
        # The sixth finish tick, six seconds after the last request, evaluates. The bound held
        # on a machine loaded 15 deep on two cores at a tenth of this rate (4.1 s late seen);
        # a window whose timers waited behind the flood's messages evaluated only when the
        # flood ended, 30 s late.
        late = evaluated_at - (last_request + 6)
        print(f'\nflood: evaluated {late:.0f} s after the sixth finish tick', file=sys.stderr)
        self.assertLess(late, 10)

        # The run is over: what the server still sends is neither read nor logged.
        time.sleep(1)
        verdict = self.program.state()['log']
        flooded = len(self.flood_sent())
        time.sleep(5)
        self.assertGreater(len(self.flood_sent()) - flooded, 1000)  # still flooding
        self.assertEqual(self.program.state()['log'], verdict)

        # Each reply was logged once, and how many came is said once, before the verdict.
        for reply in ('注册成功', '查询成功(1)'):
            line = f'[中心服务器][127.xxx.xxx.11:9001]{reply}'
            self.assertEqual(verdict.count(line + '\r'), 1)
            counted = re.findall(re.escape(line) + r'\(共(\d+)次\)', verdict)
            self.assertEqual(len(counted), 1, verdict)
            self.assertGreater(int(counted[0]), 1)

        worst_paint, worst_control = paints.stop(), control.stop()
        print(f'flood: worst paint {worst_paint:.0f} ms, idle control {worst_control:.0f} ms',
              file=sys.stderr)
        self.assertGreater(len(paints.answers), 20)  # it did watch the window
        self.assertLess(worst_paint, max(BLOCKED_MS, 2 * worst_control))
        self.assert_window_answered(probe)

    def test_a_log_of_ten_thousand_lines_switches_views_and_rechecks_without_blocking(self):
        # Each of the five host names has 2,000 addresses: 10,000 address lines.
        many = {name: [f'127.{40 + i}.{n // 250}.{n % 250 + 1}' for n in range(2000)]
                for i, name in enumerate(HOST_NAMES)}
        many[HOST_NAMES[1]][0] = '127.0.0.11'
        control = self.start_beside_control(AnswerProbe, scenario([center(0)], [user(0)]),
                                            host_names=many)
        program = self.program
        self.wait_evaluated(timeout=120)
        program.wait_quiet(timeout=120)
        whole = program.state()['log']
        self.assertRegex(whole, r'^…… 前\d+行未显示 ……\r\n')
        self.assertIn(f'[2000] : 127.44.7.250', whole)
        probe = self.watch_window()
        self.assertTrue(probe.wait_watching())

        program.driver('click', CENTER_ROW, 3)
        state = program.wait_for(lambda s: s['log'].startswith('返回全部日志'))
        self.assertEqual(state['log'], '返回全部日志\r\n[中心服务器][127.xxx.xxx.11:9001]注册成功\r\n'
                                       '[中心服务器][127.xxx.xxx.11:9001]查询成功(1)\r\n')
        program.driver('logclick', 20, 8)  # the link back
        program.wait_for(lambda s: s['log'] == whole)

        set_host_names({HOST_NAMES[1]: '127.0.0.11'})
        program.driver('command', IDM_RECHECK)
        state = self.wait_evaluated(timeout=60)
        self.assertNotIn('未显示', state['log'])
        self.assertIn('用户服务器 测试', state['log'])
        worst, worst_control = probe.stop(), control.stop()
        print(f'\nlong log: worst answer {worst:.0f} ms, idle control {worst_control:.0f} ms',
              file=sys.stderr)
        self.assertLess(worst, max(BLOCKED_MS, 2 * worst_control))

    def flood_sent(self):
        return [r for r in self.lab._records('sent.jsonl')
                if r['address'].startswith('127.0.0.11:')]


if __name__ == '__main__':
    unittest.main()
