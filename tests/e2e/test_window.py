"""The main window as a user first sees it: rows, controls, layout, colours, menu, About box
and the ways out."""
import unittest

from harness import LIST_ROWS, Program
from images import Bitmap

IDM_EXIT = 105
# Items that no local check writes: the captions, the spacer and the two server rows, which
# wait for the server tests (and there is no lab here).
UNWRITTEN_ITEMS = (0, 6, 7, 8, 9)
SECURITY_ITEM = 13  # the row of the last local check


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
        for width, height in [(900, 500), (1000, 380)]:
            answer = self.program.driver('resize', width, height)
            self.assertEqual(answer['client'], [width, height])
            rects = self.program.state()['rects']
            w, h = width, height
            expected = {
                'list': [0, 0, 405, h - 20],
                'log': [405, 0, w - 405, h - 80],
                'status': [0, h - 20, w, 20],
                'button': [w - 70, h - 70, 60, 40],
                'qqLabel': [415, h - 70, 95, 20],
                'problemLabel': [415, h - 42, 120, 20],
                'qqEdit': [510, h - 73, 120, 20],
                'problemEdit': [535, h - 45, 220, 20],
            }
            for name, rect in expected.items():
                self.assertEqual(rects[name], rect, f'{name} at client size {w}x{h}')

    def test_result_words_are_drawn_in_their_colours(self):
        green, orange, yellow, red = (0, 128, 0), (255, 201, 14), (240, 240, 0), (255, 0, 0)
        blue, magenta = (0, 0, 255), (255, 0, 255)
        cases = [  # item, sub-item, text, colour that must be drawn
            (1, 2, '通过', green),
            (2, 2, '警示', orange),
            (3, 2, '提示', yellow),
            (4, 2, '未通过', red),
            (5, 2, '通过(3/3)', green),  # only the first two characters count
            (6, 3, '详情', blue),
            (7, 4, '已修复', magenta),
        ]
        # The first run's local checks write some of these cells: let them end first.
        self.program.wait_for(lambda s: s['cells'][SECURITY_ITEM][2], 60, 'the local checks')
        for item, sub, text, _ in cases:
            self.program.driver('setcell', item, sub, text)
        path, shot = self.program.screenshot('result-colours')
        image = Bitmap(path)
        origin_x, origin_y = shot['clientOrigin']
        for item, sub, text, colour in cases:
            x, y, w, h = self.program.driver('cellrect', item, sub)['rect']
            left, top = origin_x + x, origin_y + y
            found = image.count_ink(left, top, left + w, top + h, colour)
            self.assertGreater(found, 5, f'{text} in item {item} drawn without {colour}')
        # An empty result cell keeps the default colours.
        x, y, w, h = self.program.driver('cellrect', 7, 2)['rect']
        for colour in (green, orange, yellow, red):
            self.assertEqual(
                image.count_ink(origin_x + x, origin_y + y, origin_x + x + w, origin_y + y + h,
                            colour), 0)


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
