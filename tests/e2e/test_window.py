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
                         [(32778, '重复检测'), (32779, '保存报告(&S)...'), (105, '退出(&X)')])
        self.assertEqual([(i['id'], i['text']) for i in menu[1]['items']],
                         [(104, '关于(&A) ...')])

    def test_controls_follow_the_client_size(self):
        # At 96 DPI and its first size the window keeps the layout it always had; the two
        # feedback fields then take whatever width the window gains.
        first_width, first_height = self.program.state()['client']
        for width, height in [(first_width, first_height), (900, 500), (1000, 380)]:
            answer = self.program.driver('resize', width, height)
            self.assertEqual(answer['client'], [width, height])
            rects = self.program.state()['rects']
            w, h, grown = width, height, width - first_width
            expected = {
                'list': [0, 0, 405, h - 20],
                'log': [405, 0, w - 405, h - 80],
                'status': [0, h - 20, w, 20],
                'button': [w - 70, h - 70, 60, 40],
                'qqLabel': [415, h - 70, 95, 20],
                'problemLabel': [415, h - 42, 120, 20],
                'qqEdit': [510, h - 73, 120 + grown, 20],
                'problemEdit': [535, h - 45, 220 + grown, 20],
            }
            for name, rect in expected.items():
                self.assertEqual(rects[name], rect, f'{name} at client size {w}x{h}')

    def test_result_words_are_drawn_in_their_colours(self):
        green, orange, yellow, red = (0, 128, 0), (255, 201, 14), (240, 240, 0), (255, 0, 0)
        grey = (128, 128, 128)
        blue, magenta = (0, 0, 255), (255, 0, 255)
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
        # The first run writes some of these cells: let it end first (with no lab its list
        # download fails at once, and the evaluation then sets the server rows).
        self.program.wait_for(lambda s: s['button']['enabled'], 60, 'the first run to end')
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
        # An empty result cell (the spacer's) and a details text other than "详情" keep the
        # default colours.
        for item, sub in [(8, 2), plain[:2]]:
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
    def test_tab_walks_the_feedback_and_enter_sends_the_report_but_esc_never_closes(self):
        self.start(scenario([center(0)], [user(0)]))
        self.wait_evaluated()
        self.program.driver('settext', 'problem', '播放卡顿')
        walk = [self.program.driver('key', 'tab')['focus'] for _ in range(4)]
        self.assertEqual(walk, ['qqEdit', 'problemEdit', 'button', 'qqEdit'])

        self.program.driver('key', 'tab')
        self.assertEqual(self.program.driver('key', 'return')['focus'], 'problemEdit')
        self.program.wait_log('开始发送检测日志及反馈')
        deadline = time.monotonic() + 30
        while not self.lab.uploads() and time.monotonic() < deadline:
            time.sleep(0.2)
        [upload] = self.lab.uploads()
        self.assertTrue(upload['report'].endswith('Feedback:播放卡顿\r\n'))

        # Esc in a field and in the log pane (where a rich edit under the dialog manager would
        # close its window).
        self.assertEqual(self.program.driver('key', 'escape')['focus'], 'problemEdit')
        self.program.driver('logclick', 20, 40)
        self.assertEqual(self.program.driver('key', 'escape')['focus'], 'log')
        time.sleep(1)
        self.assertIsNone(self.program.process.poll())
        self.assertTrue(self.program.state()['visible'])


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
