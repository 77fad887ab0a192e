"""The window on screens other than the test display: 150 % scaling (144 DPI) and an
800 × 600 screen (a Wine desktop of that size), and the window at its smallest size. Both
need a wineserver started afresh (the DPI and the desktop are read when it starts); every
test puts the session back."""
import itertools
import subprocess
import unittest

from harness import WINE, Program

CONTROLS = ('list', 'log', 'status', 'button', 'qqLabel', 'problemLabel', 'qqEdit',
            'problemEdit')
DESKTOP_KEY = r'HKCU\Control Panel\Desktop'
EXPLORER_KEY = r'HKCU\Software\Wine\Explorer'
LAST_ITEM = 13


def quiet(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=120)


def restart_wineserver():
    subprocess.run(['wineserver', '-k'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=120)
    quiet('wineserver', '-p5')
    quiet(WINE, 'wineboot')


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


class LayoutChecks:
    def assert_controls_fit(self, state):
        """Every control has a size, lies inside the client area and overlaps no other."""
        width, height = state['client']
        rects = state['rects']
        for name in CONTROLS:
            x, y, w, h = rects[name]
            self.assertTrue(w > 0 and h > 0, f'{name} has no size: {rects[name]}')
            self.assertTrue(x >= 0 and y >= 0 and x + w <= width and y + h <= height,
                            f'{name} {rects[name]} leaves the client area {width}x{height}')
        for a, b in itertools.combinations(CONTROLS, 2):
            ax, ay, aw, ah = rects[a]
            bx, by, bw, bh = rects[b]
            overlap = min(ax + aw, bx + bw) > max(ax, bx) and min(ay + ah, by + bh) > max(ay, by)
            self.assertFalse(overlap, f'{a} {rects[a]} overlaps {b} {rects[b]}')


class HighDpi(LayoutChecks, unittest.TestCase):
    def setUp(self):
        self.addCleanup(restart_wineserver)
        self.addCleanup(set_log_pixels, 96)
        set_log_pixels(144)
        restart_wineserver()
        self.program = Program()
        self.addCleanup(self.program.close)

    def test_every_row_and_control_fits_at_144_dpi(self):
        state = self.program.wait_for(lambda s: s['cells'][LAST_ITEM][2], 60, 'the local checks')
        self.program.screenshot('window-144-dpi')
        self.assertEqual(state['rects']['list'][2], 608, 'the list is not scaled by 1.5')
        self.assert_controls_fit(state)
        lx, ly, lw, lh = state['rects']['list']
        for item in range(LAST_ITEM + 1):
            # The last column's cell: the whole row and every header are inside the list.
            x, y, w, h = self.program.driver('cellrect', item, 4)['rect']
            self.assertLessEqual(x + w, lx + lw, f'item {item} is cut on the right')
            self.assertLessEqual(y + h, ly + lh, f'item {item} is below the list')


class SmallScreen(LayoutChecks, unittest.TestCase):
    def setUp(self):
        self.addCleanup(restart_wineserver)
        self.addCleanup(use_virtual_desktop, None)
        use_virtual_desktop('800x600')
        restart_wineserver()
        self.program = Program()
        self.addCleanup(self.program.close)

    def test_the_window_fits_the_screen_and_its_smallest_size_keeps_every_control(self):
        frame = self.program.driver('frame')
        self.assertEqual(frame['screen'], [0, 0, 800, 600])
        x, y, w, h = frame['window']
        wx, wy, ww, wh = frame['workArea']
        self.assertTrue(x >= wx and y >= wy and x + w <= wx + ww and y + h <= wy + wh,
                        f'window {frame["window"]} outside the work area {frame["workArea"]}')
        self.assert_controls_fit(self.program.state())

        # Asked for a tiny window, the system stops at the smallest size the window allows.
        self.program.driver('resize', 100, 50)
        state = self.program.state()
        self.assertLess(state['client'][0], 800)
        self.assert_controls_fit(state)
        for name in ('qqEdit', 'problemEdit', 'button'):
            self.assertGreaterEqual(state['rects'][name][3], 20, f'{name} is too low to use')
        self.assertGreaterEqual(state['rects']['qqEdit'][2], 60)
        self.assertGreaterEqual(state['rects']['log'][3], 80)


if __name__ == '__main__':
    unittest.main()
