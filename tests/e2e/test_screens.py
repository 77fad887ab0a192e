"""The window on the screens users have: 800 × 600 and 1024 × 768 desktops (a Wine desktop of
that size) at 120, 144 and 192 DPI, 144 DPI on a large screen, and the window at its
smallest size. The DPI and the desktop are read when the wineserver starts, so each screen
gets a wineserver started afresh; every test puts the session back."""
import itertools
import subprocess
import unittest

from harness import WINE, Program, restart_wineserver

CONTROLS = ('list', 'log', 'status', 'button', 'qqLabel', 'problemLabel', 'qqEdit',
            'problemEdit', 'notice')
DESKTOP_KEY = r'HKCU\Control Panel\Desktop'
EXPLORER_KEY = r'HKCU\Software\Wine\Explorer'
LAST_ITEM = 13
LAST_COLUMN = 4
IDM_EXIT = 105
# What a field and the log pane must show at least: a QQ number of ten digits, and the first
# 25 characters of a log line (its time stamp and the start of its text).
TEN_DIGITS = '1234567890'
LOG_CHARS = 25


def quiet(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=120)


def set_log_pixels(dpi):
    quiet(WINE, 'reg', 'add', DESKTOP_KEY, '/v', 'LogPixels', '/t', 'REG_DWORD', '/d', str(dpi),
          '/f')


def use_virtual_desktop(size):
    """Every program of the prefix runs in a Wine desktop window of this size ('800x600'),
    which is then the whole screen it sees; None goes back to the display itself."""
    if size:
        quiet(WINE, 'reg', 'add', r'HKCU\Software\Wine\Explorer\Desktops', '/v', 'Default', '/t',
              'REG_SZ', '/d', size, '/f')
        quiet(WINE, 'reg', 'add', EXPLORER_KEY, '/v', 'Desktop', '/t', 'REG_SZ', '/d', 'Default',
              '/f')
    else:
        quiet(WINE, 'reg', 'delete', EXPLORER_KEY, '/v', 'Desktop', '/f')


def scaled(pixels, dpi):
    return (pixels * dpi + 48) // 96


class ScreenCase(unittest.TestCase):
    def start_on_screen(self, desktop, dpi):
        """Starts the program on this screen (None: the display itself), which the session
        keeps until the test ends; a session replaced during the start gets it too."""
        def prepare():
            set_log_pixels(dpi)
            if desktop:
                use_virtual_desktop(desktop)
            restart_wineserver()

        self.addCleanup(restart_wineserver)
        self.addCleanup(set_log_pixels, 96)
        if desktop:
            self.addCleanup(use_virtual_desktop, None)
        program = Program(prepare=prepare)
        self.addCleanup(program.close)
        return program

    def assert_controls_fit(self, state, where=''):
        """Every control has a size, lies inside the client area and overlaps no other."""
        width, height = state['client']
        rects = state['rects']
        for name in CONTROLS:
            x, y, w, h = rects[name]
            self.assertTrue(w > 0 and h > 0, f'{name} has no size: {rects[name]} {where}')
            self.assertTrue(x >= 0 and y >= 0 and x + w <= width and y + h <= height,
                            f'{name} {rects[name]} leaves the client area {width}x{height} '
                            f'{where}')
        for a, b in itertools.combinations(CONTROLS, 2):
            ax, ay, aw, ah = rects[a]
            bx, by, bw, bh = rects[b]
            overlap = min(ax + aw, bx + bw) > max(ax, bx) and min(ay + ah, by + bh) > max(ay, by)
            self.assertFalse(overlap, f'{a} {rects[a]} overlaps {b} {rects[b]} {where}')

    def assert_controls_usable(self, program, dpi, where=''):
        """Both fields show a ten-digit QQ number whole, the log pane the first 25 characters
        of its first line, the button and the captions keep their width."""
        for field in ('qq', 'problem'):
            answer = program.driver('fieldfits', field, TEN_DIGITS)
            self.assertTrue(answer['fits'], f'the {field} field shows only {answer["shown"]} of '
                            f'{len(TEN_DIGITS)} digits {where}')
        answer = program.driver('logfits', LOG_CHARS)
        self.assertTrue(answer['fits'], f'the log pane breaks its first {LOG_CHARS} characters: '
                        f'{answer} {where}')
        rects = program.state()['rects']
        self.assertGreaterEqual(rects['button'][2], scaled(60, dpi), where)
        self.assertGreaterEqual(rects['qqLabel'][2], scaled(95, dpi), where)
        self.assertGreaterEqual(rects['problemLabel'][2], scaled(120, dpi), where)
        self.assertGreaterEqual(rects['log'][3], scaled(80, dpi), where)

    def assert_inside_work_area(self, program, where=''):
        frame = program.driver('frame')
        x, y, w, h = frame['window']
        wx, wy, ww, wh = frame['workArea']
        self.assertTrue(x >= wx and y >= wy and x + w <= wx + ww and y + h <= wy + wh,
                        f'window {frame["window"]} outside the work area {frame["workArea"]} '
                        f'{where}')
        return frame


class SmallAndHighDpiScreens(ScreenCase):
    SCREENS = [(desktop, dpi) for desktop in ('1024x768', '800x600') for dpi in (120, 144, 192)]

    def test_every_control_keeps_its_minimum_and_its_place(self):
        for desktop, dpi in self.SCREENS:
            with self.subTest(desktop=desktop, dpi=dpi):
                try:
                    self.check_screen(desktop, dpi)
                finally:
                    self.doCleanups()

    def check_screen(self, desktop, dpi):
        where = f'on {desktop} at {dpi} DPI'
        program = self.start_on_screen(desktop, dpi)
        state = program.wait_for(lambda s: s['cells'][LAST_ITEM][2], 90, 'the local checks')
        program.screenshot(f'window-{desktop}-{dpi}-dpi')
        frame = self.assert_inside_work_area(program, where)
        width, height = (int(n) for n in desktop.split('x'))
        self.assertEqual(frame['screen'], [0, 0, width, height])
        self.assert_controls_fit(state, where)
        self.assert_controls_usable(program, dpi, where)
        # The list gives way first, and scrolls its columns sideways when they do not fit.
        lx, _, lw, _ = state['rects']['list']
        x, _, w, _ = program.driver('cellrect', 0, LAST_COLUMN)['rect']
        if x + w > lx + lw:
            self.assertTrue(state['listKeys']['hscroll'], f'the list cannot scroll {where}')
        program.driver('command', IDM_EXIT)
        program.wait_exit(timeout=60)


class LargeScreenAt144Dpi(ScreenCase):
    def test_every_row_and_control_fits(self):
        program = self.start_on_screen(None, 144)
        state = program.wait_for(lambda s: s['cells'][LAST_ITEM][2], 60, 'the local checks')
        program.screenshot('window-144-dpi')
        self.assertEqual(state['rects']['list'][2], 608, 'the list is not scaled by 1.5')
        self.assert_controls_fit(state)
        self.assert_controls_usable(program, 144)
        lx, ly, lw, lh = state['rects']['list']
        for item in range(LAST_ITEM + 1):
            # The last column's cell: the whole row and every header are inside the list.
            x, y, w, h = program.driver('cellrect', item, LAST_COLUMN)['rect']
            self.assertLessEqual(x + w, lx + lw, f'item {item} is cut on the right')
            self.assertLessEqual(y + h, ly + lh, f'item {item} is below the list')


class SmallestWindow(ScreenCase):
    def test_its_smallest_size_keeps_every_control_usable(self):
        program = self.start_on_screen('800x600', 96)
        self.assert_inside_work_area(program)
        program.wait_for(lambda s: s['cells'][LAST_ITEM][2], 60, 'the local checks')
        self.assert_controls_fit(program.state())

        # Asked for a tiny window, the system stops at the smallest size the window allows.
        program.driver('resize', 100, 50)
        state = program.state()
        self.assertLess(state['client'][0], 800)
        self.assert_controls_fit(state)
        self.assert_controls_usable(program, 96)
        for name in ('qqEdit', 'problemEdit', 'button'):
            self.assertGreaterEqual(state['rects'][name][3], 20, f'{name} is too low to use')


if __name__ == '__main__':
    unittest.main()
