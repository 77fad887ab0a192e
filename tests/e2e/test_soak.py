"""Soak tests of the real program: many runs in one process must not make it grow, and many
starts in a row must each show the window in time.

Growth is what the driver's "resources" command reads from outside (kernel handles, threads,
private bytes, GDI and USER objects), plus the process's open Unix file descriptors, where
Wine keeps its sockets and files. Readings before and after are taken in the same phase of a
run, so only what runs leave behind counts, and each figure's growth must stay within a small
fixed allowance.

Wine 8 reports no handle count and no GDI or USER objects for another process (the driver
reads 0), so under Wine those three only guard a real Windows run; threads, private bytes and
descriptors are real figures here."""
import os
import shutil
import statistics
import subprocess
import sys
import time
import unittest

from harness import (EXE, HOST_NAMES, WINDOW_NOT_CREATED, WINDOW_WAIT_MS, WINE, Driver,
                     DriverError, Lab, LabCase, center, lab_settings, prefix_path,
                     replace_session, scenario, set_host_names, user, write_settings)

IDM_RECHECK = 32778
RUNS = 20
STARTS = 50
WINDOW_SECONDS = 20  # a loaded machine stretches a start to seconds; a hung one never ends
FIGURES = ('handles', 'threads', 'private_bytes', 'gdi_objects', 'user_objects', 'unix_fds')
# What 20 runs may leave behind in all: a little for caches that fill once, nothing per run.
ALLOWANCE = {'handles': 20, 'threads': 2, 'private_bytes': 4 << 20, 'gdi_objects': 10,
             'user_objects': 10, 'unix_fds': 10}
# Measured under Wine 8: every download aborted while its server stalls leaves one thread,
# about 1.05 MB of private bytes and its connection (5 descriptors) inside Wine's download
# library, although the program's worker ends (IBinding::Abort is the only way the program
# has to end it). Closing the connection from the server side frees the descriptors only.
# Full runs leave nothing, and a worker that did not end would add a second thread per run.
WINE_PER_ABORTED_DOWNLOAD = {'handles': 0, 'threads': 1, 'private_bytes': 1200 << 10,
                             'gdi_objects': 0, 'user_objects': 0, 'unix_fds': 5}


class Growth(LabCase, unittest.TestCase):
    def resources(self):
        answer = self.program.driver('resources')
        figures = {figure: int(answer[figure]) for figure in FIGURES if figure in answer}
        figures['unix_fds'] = len(os.listdir(f'/proc/{self.program.process.pid}/fd'))
        return figures

    def assert_no_growth(self, what, before, after, allowance):
        growth = {figure: after[figure] - before[figure] for figure in FIGURES}
        print(f'\n{what}: before {before}\n{what}: after  {after}', file=sys.stderr)
        for figure in FIGURES:
            self.assertLessEqual(growth[figure], allowance[figure],
                                 f'{what}: {figure} grew by {growth[figure]}')

    def wait_requests(self, count, timeout=30.0):
        """Waits until the web server has seen `count` list requests in all."""
        deadline = time.monotonic() + timeout
        while len(self.lab.requests()) < count:
            if time.monotonic() > deadline:
                raise AssertionError(f'the list was not requested {count} times')
            time.sleep(0.1)

    def recheck_and_wait_for_download(self, requests_so_far):
        self.program.driver('command', IDM_RECHECK)
        self.wait_requests(requests_so_far + 1)
        return requests_so_far + 1

    def test_twenty_full_runs_by_recheck_leave_nothing_behind(self):
        self.start(scenario([center(0), center(1)], [user(0), user(1)]))
        self.wait_evaluated()
        requests = len(self.lab.requests())

        def full_run():
            # The log is cleared before the new run asks for the list, so a summary seen after
            # the request is this run's.
            nonlocal requests
            requests = self.recheck_and_wait_for_download(requests)
            self.program.wait_log('用户服务器 测试', timeout=60)

        full_run()  # the first recheck may still fill caches
        before = self.resources()
        for _ in range(RUNS):
            full_run()
        state = self.program.state()
        self.assertEqual(state['cells'][6][2], '通过(2/2)')
        self.assertEqual(state['cells'][7][2], '通过(2/2)')
        self.assert_no_growth(f'{RUNS} full runs', before, self.resources(), ALLOWANCE)

    def test_twenty_rechecks_during_a_stalled_download_leave_nothing_behind(self):
        self.start(scenario([center(0)], behaviour='stall'))
        self.wait_requests(1)
        requests = self.recheck_and_wait_for_download(1)
        before = self.resources()
        for _ in range(RUNS):
            requests = self.recheck_and_wait_for_download(requests)
        allowance = {figure: ALLOWANCE[figure] + RUNS * WINE_PER_ABORTED_DOWNLOAD[figure]
                     for figure in FIGURES}
        self.assert_no_growth(f'{RUNS} aborted downloads', before, self.resources(), allowance)
        self.assertNotIn('下载IP列表失败 - 超时', self.program.state()['log'])


def late_window(driver, process, started):
    """Why a start missed its time: the window came late, never came, or the program ended."""
    if process.poll() is not None:
        return f'the program ended with {process.returncode} before showing its window'
    try:
        driver('wait', 30000)
    except DriverError:
        return f'no window within {WINDOW_SECONDS + 30} s: the start hangs'
    return f'the window came late, after {time.monotonic() - started:.1f} s'


class Starts(unittest.TestCase):
    def lay_out(self):
        """The settings and the program in the session's prefix, and a driver."""
        write_settings(lab_settings())
        folder = prefix_path('drive_c', 'menduro')
        os.makedirs(folder, exist_ok=True)
        self.exe = os.path.join(folder, 'menduro.exe')
        shutil.copyfile(EXE, self.exe)
        self.driver = Driver()
        self.addCleanup(self.driver.close)

    def start(self, wait_ms):
        """Seconds until the window showed. Under Wine a start now and then hangs, or finds no
        desktop to create its window on, whatever the program; a start that missed so is tried
        once more in a fresh session."""
        for attempt in (1, 2):
            process = subprocess.Popen([WINE, self.exe], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            started = time.monotonic()
            try:
                self.driver('wait', wait_ms)
                return time.monotonic() - started
            except DriverError:
                why = late_window(self.driver, process, started)
                if attempt == 2 or process.poll() not in (None, WINDOW_NOT_CREATED):
                    self.fail(why)
            finally:
                process.kill()
                process.wait()
            replace_session(why + '; this start is tried again')
            self.lay_out()

    def test_fifty_starts_in_a_row_each_show_the_window_in_time(self):
        lab = Lab(scenario([center(0)], [user(0)]))
        self.addCleanup(lab.stop)
        set_host_names({HOST_NAMES[1]: '127.0.0.11'})
        self.lay_out()
        self.start(WINDOW_WAIT_MS)  # Wine's own first start in a fresh prefix is slow
        seconds = []
        for number in range(1, STARTS + 1):
            with self.subTest(start=number):
                seconds.append(self.start(WINDOW_SECONDS * 1000))
        print(f'\n{len(seconds)} starts: window after {min(seconds):.1f} to '
              f'{max(seconds):.1f} s, median {statistics.median(seconds):.1f} s', file=sys.stderr)


if __name__ == '__main__':
    unittest.main()
