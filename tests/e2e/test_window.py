"""The main window as a user first sees it: rows, controls, layout, colours, menu, About box,
the keyboard, the log pane's order and the ways out."""
import time
import unittest

from harness import LIST_ROWS, LabCase, Program, center, scenario, user
from images import Bitmap

IDM_EXIT = 105
# Items that no local check writes: the captions, the spacer and the two server rows, which
# wait for the server tests (and there is no lab here).
UNWRITTEN_ITEMS = (0, 6, 7, 8, 9)


class FreshWindow(unittest.TestCase):
    def setUp(self):
        self.program = Program()
        self.addCleanup(self.program.close)

    def test_shows_the_fourteen_rows_with_empty_results(self):
        state = self.program.state()
        self.assertEqual(state['title'], 'Orvane影音-环境检测')
        self.assertEqual(state['columns'], ['描述', '重要性', '检测结果', '详情', '修复'])
        self.assertEqual(state['itemCount'], 14)
        self.assertEqual([tuple(cells[:2]) for cells in state['cells']], LIST_ROWS)
        # The first run starts at once; its local checks fill their rows meanwhile.
        for item in UNWRITTEN_ITEMS:
            self.assertEqual(state['cells'][item][2:], ['', '', ''], f'item {item}')
        self.assertEqual(state['labels'], ['请输入您的QQ：', '请输入您遇到的问题：'])
        self.assertEqual(state['edits'], ['', ''])

    def test_report_button_is_disabled_until_a_run_is_evaluated(self):
        self.assertEqual(self.program.state()['button'], {'text': '上 报', 'enabled': False})

    def test_file_menu_shows_recheck_save_report_and_exit(self):
        self.program.wait_quiet()
        menu = self.program.driver('menu')['menu']
        self.assertEqual([popup['text'] for popup in menu], ['文件(&F)', '帮助(&H)'])
        self.assertEqual([(i['id'], i['text']) for i in menu[0]['items']],
                         [(32778, '重复检测(&R)\tF5'), (32779, '保存报告(&S)...\tCtrl+S'),
                          (105, '退出(&X)')])
        self.assertEqual([(i['id'], i['text']) for i in menu[1]['items']],
                         [(104, '关于(&A) ...')])

    def test_controls_follow_the_client_size(self):
        # At 96 DPI and its first size the window keeps the layout it always had, with the
        # line about closing under the button; the two feedback fields then take whatever
        # width the window gains.
        first_width, first_height = self.program.state()['client']
        for width, height in [(first_width, first_height), (900, 500), (1000, 380)]:
            answer = self.program.driver('resize', width, height)
            self.assertEqual(answer['client'], [width, height])
            rects = self.program.state()['rects']
            w, h, grown = width, height, width - first_width
            expected = {
                'list': [0, 0, 405, h - 20],
                'log': [405, 0, w - 405, h - 98],
                'status': [0, h - 20, w, 20],
                'button': [w - 70, h - 88, 60, 40],
                'qqLabel': [415, h - 88, 95, 20],
                'problemLabel': [415, h - 60, 120, 20],
                'qqEdit': [510, h - 91, 120 + grown, 20],
                'problemEdit': [535, h - 63, 220 + grown, 20],
                'notice': [415, h - 39, w - 425, 14],
            }
            for name, rect in expected.items():
                self.assertEqual(rects[name], rect, f'{name} at client size {w}x{h}')

    def test_result_words_are_drawn_in_their_colours(self):
        # Each word's hue, dark enough to be read on white.
        green, orange, yellow, red = (0, 128, 0), (166, 100, 0), (112, 112, 0), (200, 0, 0)
        blue, magenta = (0, 0, 255), (170, 0, 170)
        grey = (118, 118, 118)  # muted: nothing was found wrong
        cases = [  # item, sub-item, text, colour that must be drawn
            (1, 2, '通过', green),
            (2, 2, '警示', orange),
            (3, 2, '提示', yellow),
            (4, 2, '未通过', red),
            (5, 2, '通过(3/3)', green),  # only the first two characters count
            (6, 3, '详情', blue),
            (7, 4, '已修复', magenta),
            (10, 2, '无法检测', grey),  # a check that could not be made
        ]
        plain = (5, 3, '6.1')  # only "详情" is a link; after a green cell, still no colour
        # The first run writes some of these cells: let it end first. Without a lab its list
        # download fails at once, and its evaluation then writes the server rows (6 and 7).
        self.program.wait_for(lambda s: s['button']['enabled'], 60, 'the end of the run')
        for item, sub, text, _ in cases + [plain + (None,)]:
            self.program.driver('setcell', item, sub, text)
        path, shot = self.program.screenshot('result-colours')
        image = Bitmap(path)
        origin_x, origin_y = shot['clientOrigin']
        for item, sub, text, colour in cases:
            x, y, w, h = self.program.driver('cellrect', item, sub)['rect']
            left, top = origin_x + x, origin_y + y
            found = image.count_ink(left, top, left + w, top + h, colour)
            self.assertGreater(found, 5, f'{text} in item {item} drawn without {colour}')
        # Black text blends into greys at its edges: the grey word must have no black core.
        x, y, w, h = self.program.driver('cellrect', 10, 2)['rect']
        self.assertEqual(image.count_ink(origin_x + x, origin_y + y, origin_x + x + w,
                                         origin_y + y + h, (0, 0, 0)), 0, '无法检测 in black')
        # An empty result cell (a caption's) and a details text other than "详情" keep the
        # default colours.
        for item, sub in [(0, 2), plain[:2]]:
            x, y, w, h = self.program.driver('cellrect', item, sub)['rect']
            for colour in (green, orange, yellow, red, blue):
                self.assertEqual(
                    image.count_ink(origin_x + x, origin_y + y, origin_x + x + w,
                                    origin_y + y + h, colour), 0, f'{colour} in {item},{sub}')


class AboutBox(unittest.TestCase):
    def setUp(self):
        self.program = Program()
        self.addCleanup(self.program.close)

    def test_alt_question_mark_and_alt_slash_open_it(self):
        for key in ('?', '/'):
            self.program.driver('syskey', key)
            state = self.program.wait_for(lambda s: s['about'], what=f'About box after Alt+{key}')
            self.assertEqual(state['about']['title'], '关于')
            self.assertIn('Menduro 1.0 版', state['about']['texts'])
            self.assertEqual(state['about']['buttons'], ['确定'])
            self.program.driver('aboutclose')
            self.program.wait_for(lambda s: not s['about'], what='About box to close')


class Keyboard(LabCase, unittest.TestCase):
    CENTER_ITEM = 6  # its "详情" shows the center servers' lines

    def setUp(self):
        self.start(scenario([center(0)], [user(0)]))
        self.wait_evaluated()

    def focus(self, name):
        """Tabs until this control has the focus."""
        for _ in range(6):
            if self.program.driver('focus')['focus'] == name:
                return
            self.program.driver('key', 'tab')
        self.fail(f'Tab never reaches {name}')

    def wait_uploads(self, count):
        deadline = time.monotonic() + 30
        while len(self.lab.uploads()) < count and time.monotonic() < deadline:
            time.sleep(0.2)
        uploads = self.lab.uploads()
        self.assertEqual(len(uploads), count)
        return uploads

    def test_tab_walks_every_control_in_reading_order(self):
        self.assertEqual(self.program.driver('focus')['focus'], 'list')
        walk = [self.program.driver('key', 'tab')['focus'] for _ in range(5)]
        self.assertEqual(walk, ['log', 'qqEdit', 'problemEdit', 'button', 'list'])

    def test_rows_take_the_focus_without_being_selected_and_enter_opens_details(self):
        program = self.program
        self.focus('list')
        program.driver('key', 'home')
        for _ in range(self.CENTER_ITEM):
            program.driver('key', 'down')
        keys = program.state()['listKeys']
        self.assertEqual((keys['focused'], keys['selected']), (self.CENTER_ITEM, 0))
        program.driver('key', 'return')
        state = program.wait_for(lambda s: s['log'].startswith('返回全部日志'), what='详情')
        self.assertIn('[中心服务器][127.xxx.xxx.11:9001]注册成功', state['log'])
        self.assertNotIn('用户服务器', state['log'])
        self.assertEqual(program.state()['listKeys']['selected'], 0)

        # Esc from the QQ field, as from anywhere in the window, goes back to the whole log.
        self.focus('qqEdit')
        self.assertEqual(program.driver('key', 'escape')['focus'], 'qqEdit')
        state = program.wait_for(lambda s: not s['log'].startswith('返回全部日志'),
                                 what='the whole log')
        self.assertIn('用户服务器', state['log'])
        # Space opens the focused row too; Esc in the log pane, where a rich edit under the
        # dialog manager would close its window, goes back as well.
        self.focus('list')
        program.driver('key', 'space')
        program.wait_for(lambda s: s['log'].startswith('返回全部日志'), what='详情 by Space')
        program.driver('logclick', 20, 40)
        self.assertEqual(program.driver('key', 'escape')['focus'], 'log')
        program.wait_for(lambda s: not s['log'].startswith('返回全部日志'), what='the whole log')
        time.sleep(1)
        self.assertIsNone(program.process.poll())
        self.assertTrue(program.state()['visible'])
        self.assertEqual(self.lab.uploads(), [], 'a key pressed the report button')

    def test_enter_in_the_qq_field_moves_on_and_feedback_typed_later_is_sent_again(self):
        program = self.program
        self.assertTrue(program.state()['notice']['visible'])
        program.driver('settext', 'qq', '12345')
        self.focus('qqEdit')
        self.assertEqual(program.driver('key', 'return')['focus'], 'problemEdit')
        time.sleep(1)
        self.assertNotIn('开始发送检测日志及反馈', program.state()['log'])
        program.driver('settext', 'problem', '播放卡顿')
        program.driver('key', 'return')
        [first] = self.wait_uploads(1)
        self.assertTrue(first['report'].endswith('QQ:12345\r\nFeedback:播放卡顿\r\n'))
        program.wait_log('成功发送检测日志及反馈')
        program.wait_for(lambda s: not s['notice']['visible'], what='the notice to go')

        # Nothing changed: the press says so and sends nothing.
        program.driver('key', 'return')
        program.wait_log('已经发送检测日志及反馈')
        # A changed problem text goes out with the report again, and closing would send it.
        program.driver('settext', 'problem', '播放卡顿，没有声音')
        self.assertTrue(program.state()['notice']['visible'])
        program.driver('key', 'return')
        second = self.wait_uploads(2)[1]
        self.assertTrue(second['report'].endswith('QQ:12345\r\nFeedback:播放卡顿，没有声音\r\n'))
        state = program.wait_for(lambda s: not s['notice']['visible'], what='the notice to go')
        self.assertEqual(state['notice']['text'], '关闭窗口时将自动发送检测日志')

    def test_f5_checks_again(self):
        program = self.program
        program.driver('settext', 'problem', 'x')  # the focus is in a field, not the window
        self.focus('problemEdit')
        program.driver('key', 'f5')
        program.wait_for(lambda s: not s['button']['enabled'], what='a new run to start')
        self.wait_evaluated(timeout=60)


class LogPane(LabCase, unittest.TestCase):
    def test_lines_end_the_log_whatever_the_users_caret_or_selection(self):
        # A silent center server keeps the run going for six finish ticks.
        self.start(scenario([center(0, behaviour='silent')], [user(0)]))
        program = self.program
        program.wait_log('开始检测')
        program.driver('setlogsel', 0, 0)  # a click at the start of the log
        before = program.state()
        self.assertFalse(before['button']['enabled'], 'the run ended too early for this test')
        after = program.wait_for(lambda s: len(s['log']) > len(before['log']), 30, 'more lines')
        self.assertTrue(after['log'].startswith(before['log']), 'a line went in at the caret')

        self.assertEqual(program.driver('setlogsel', 2, 10)['selection'], [2, 10])
        end = self.wait_evaluated(60)
        self.assertTrue(end['log'].startswith(after['log']))
        self.assertRegex(end['log'], r'用户服务器 测试(成功|失败)\r\n\r\n$')
        self.assertEqual(program.driver('logsel')['selection'], [2, 10])


class WaysOut(unittest.TestCase):
    def test_exit_command_ends_the_process_with_code_0(self):
        program = Program()
        self.addCleanup(program.close)
        program.driver('command', IDM_EXIT)
        self.assertEqual(program.wait_exit(), 0)

    def test_closing_before_any_evaluated_run_exits_at_once(self):
        program = Program()
        self.addCleanup(program.close)
        program.driver('close')
        self.assertEqual(program.wait_exit(), 0)


if __name__ == '__main__':
    unittest.main()
