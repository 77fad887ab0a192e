#!/usr/bin/env python3
"""The benchmark's measurements, run inside one Wine session by scripts/bench.sh.

Every figure is measured in the same session, side by side, so the ratios hold on a busy
machine where the absolute times do not:
- whole run: from process start to the report button enabled, against the waits the run
  itself specifies (100 ms between requests, finish ticks of 1 s: the first one when every
  server answers, the sixth when none does) plus the start-up of a minimal window program;
- start-up: from process start to a visible window with its list filled, against the
  minimal window program (one warm-up start each, then medians);
- the worst time the window took to answer WM_NULL, sent every 50 ms by another process,
  during a normal run, with a name server that never answers, and while an upload to a
  report server that takes no connection is in flight.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ''
win64 = os.path.join(build, 'win64')
os.environ['MENDURO_EXE'] = os.path.join(win64, 'menduro.exe')
os.environ['MENDURO_DRIVER'] = os.path.join(win64, 'menduro_driver.exe')
os.environ['MENDURO_PROBE'] = os.path.join(win64, 'menduro_probe.exe')
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'e2e'))

from harness import (HOST_NAMES, WINE, AnswerProbe, DeadNameServer, DroppingServer,  # noqa: E402
                     Lab, Program, center, lab_settings, prefix_path, scenario,
                     set_host_names, to_windows_path, user, write_settings)

IDC_REPORT = 12000
CENTERS, USERS = 3, 2
REQUESTS = 2 * CENTERS + USERS
SEND_GAP_S, TICK_S = 0.1, 1.0
WAITS_ANSWERING = REQUESTS * SEND_GAP_S + TICK_S
WAITS_SILENT = REQUESTS * SEND_GAP_S + 6 * TICK_S
DEAD_REPORT = ('127.0.0.4', 8080)


def lab_scenario(**behaviour):
    return scenario([center(i, **behaviour) for i in range(CENTERS)],
                    [user(j, **behaviour) for j in range(USERS)])


def timed_start(exe, class_name, until):
    """Milliseconds from process start to the window shown (or the run evaluated)."""
    probe = os.environ['MENDURO_PROBE']
    out = subprocess.run([WINE, probe, 'start', exe, class_name, until], capture_output=True,
                         text=True, timeout=180).stdout.split()
    return float(out[0]) / 1000 if out and float(out[0]) >= 0 else float('nan')


def median_start(exe, class_name, until, count):
    timed_start(exe, class_name, until)  # warm-up
    return statistics.median(timed_start(exe, class_name, until) for _ in range(count))


def program_path():
    """The program copied into the prefix, as the tests run it."""
    folder = prefix_path('drive_c', 'menduro')
    os.makedirs(folder, exist_ok=True)
    exe = os.path.join(folder, 'menduro.exe')
    shutil.copyfile(os.environ['MENDURO_EXE'], exe)
    return to_windows_path(exe)


def whole_run(exe, behaviour, count):
    lab = Lab(lab_scenario(**behaviour))
    try:
        return statistics.median(timed_start(exe, 'MENDURO', 'evaluated') for _ in range(count))
    finally:
        lab.stop()


def worst_answer(during):
    """Worst WM_NULL answer time (s) while `during(program)` runs after start-up."""
    probe = AnswerProbe()
    program = Program()
    try:
        during(program)
        return probe.stop() / 1000
    finally:
        probe.stop()
        program.close()


def normal_run(program):
    program.wait_for(lambda s: s['button']['enabled'], 60, 'the end of the run')


def dead_name_server_run(program):
    program.wait_log(f'{HOST_NAMES[4]} 域名解析超时', timeout=120)
    normal_run(program)


def dead_report_upload(program):
    normal_run(program)
    time.sleep(2)
    program.driver('command', IDC_REPORT)
    time.sleep(1)
    program.wait_for(lambda s: s['button']['enabled'], 60, 'the upload to give up')


def main(starts):
    write_settings(lab_settings())
    names = {name: '127.0.0.11' if i == 1 else '127.0.0.2' for i, name in enumerate(HOST_NAMES)}
    set_host_names(names)
    minimal = to_windows_path(os.path.join(win64, 'minimal_window.exe'))
    exe = program_path()

    minimal_start = median_start(minimal, 'MINIMAL', 'shown', starts)
    lab = Lab(lab_scenario())
    try:
        program_start = median_start(exe, 'MENDURO', 'shown', starts)
    finally:
        lab.stop()
    run_answering = whole_run(exe, {}, starts)
    run_silent = whole_run(exe, {'behaviour': 'silent'}, max(3, starts // 2))

    lab = Lab(lab_scenario())
    try:
        worst_normal = worst_answer(normal_run)
        set_host_names({HOST_NAMES[1]: '127.0.0.11'})
        dead = DeadNameServer()
        try:
            worst_dns = worst_answer(dead_name_server_run)
        finally:
            dead.stop()
            set_host_names(names)
        dropping = DroppingServer(*DEAD_REPORT)
        write_settings(dict(lab_settings(), ReportHost='%s:%d' % DEAD_REPORT))
        try:
            worst_upload = worst_answer(dead_report_upload)
        finally:
            dropping.stop()
    finally:
        lab.stop()

    sizes = {t: os.path.getsize(os.path.join(build, t, 'menduro.exe')) for t in ('win32', 'win64')}
    rows = [
        ('whole run, every server answering',
         f'{run_answering:.2f} s = {run_answering / (WAITS_ANSWERING + minimal_start):.2f} × '
         f'({WAITS_ANSWERING:.1f} s waits + {minimal_start:.2f} s minimal start-up)', '≤ 1.2 ×'),
        ('whole run, every server silent',
         f'{run_silent:.2f} s = {run_silent / (WAITS_SILENT + minimal_start):.2f} × '
         f'({WAITS_SILENT:.1f} s waits + {minimal_start:.2f} s minimal start-up)', '≤ 1.2 ×'),
        ('start-up to a visible, filled window',
         f'{program_start:.2f} s = {program_start / minimal_start:.2f} × '
         f'{minimal_start:.2f} s (minimal window program)', '≤ 1.15 ×'),
        ('worst window answer, normal run', f'{worst_normal * 1000:.0f} ms', '≤ 100 ms'),
        ('worst window answer, name server never answers', f'{worst_dns * 1000:.0f} ms',
         '≤ 100 ms'),
        ('worst window answer, upload to a report server that drops connections',
         f'{worst_upload * 1000:.0f} ms', '≤ 100 ms'),
        ('menduro.exe, 32-bit', f'{sizes["win32"] / 1024:.0f} KiB', '≤ 1024 KiB'),
        ('menduro.exe, 64-bit', f'{sizes["win64"] / 1024:.0f} KiB', '≤ 1024 KiB'),
    ]
    print(f'Menduro benchmark, {starts} starts per start-up figure, medians')
    print('| measure | measured | target |')
    print('|---|---|---|')
    for row in rows:
        print('| ' + ' | '.join(row) + ' |')


if __name__ == '__main__':
    main(int(sys.argv[2]))
