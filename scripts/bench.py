#!/usr/bin/env python3
"""The benchmark's measurements, run inside one Wine session by scripts/bench.sh.

Every figure is measured in the same session, side by side with a control, so that what the
machine's load does to one it does to the other:
- start-up: from process start to a visible window with its list filled and nothing left to
  paint, against a floor program that shows the same controls and does nothing else, and
  against a minimal window program; the starts alternate within each round, in an order
  that rotates from round to round;
- beside each wall time the program's own CPU time (user + system of its Wine process) and
  its peak working set, read when the start is complete;
- the run after start-up, from the window shown to the report button enabled, against the
  waits the run itself specifies (100 ms between requests, finish ticks of 1 s: the first
  one when every server answers, the sixth when none does); and the CPU of the whole run
  against the floor program's CPU when it is left idle for as long;
- the time the window took to answer WM_NULL, sent every 50 ms by another process, and to
  paint its list again after another process invalidated it, every 100 ms: during a normal
  run, with a name server that never answers, while an upload to a report server that takes
  no connection is in flight, while a center server floods 1,000 replies a second, with 16
  live service slots whose ports drop connections, and while a 10,000-line log is switched
  to a row's lines and back and re-checked; each run beside an idle floor program sampled the
  same way at the same time, and judged against that run's own control;
- how long those view switches and re-checks take until the other pane is shown and
  painted, and the run after start-up with the 16 silent service slots, against the run's
  waits plus the service check's bound of 5 s.

A start that has not reached its mark within START_LIMIT_S is ended (that program's process
and nothing else), counted as lost and tried once more; the table is printed whatever
happened. The first round is a warm-up and is dropped; figures are medians, with the lower
quartile beside them; for the window's answers and paints, the median, the upper quartile and
the worst. A start-up ratio is taken within each round, between starts a second
apart under the same load, and its median over the rounds is given: a ratio of two medians
moves with the load from round to round.
"""
import os
import select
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

from harness import (HOST_NAMES, PROBE, WINE, AnswerProbe, DeadNameServer,  # noqa: E402
                     DroppingServer, FloorWindow, Lab, PaintProbe, Program, center,
                     lab_settings, prefix_path, replace_session, scenario,
                     session_replacements, set_host_names, to_windows_path, user,
                     write_settings)
from player import ServiceStandIn  # noqa: E402

IDC_REPORT = 12000
CENTERS, USERS = 3, 2
REQUESTS = 2 * CENTERS + USERS
SEND_GAP_S, TICK_S = 0.1, 1.0
WAITS_ANSWERING = REQUESTS * SEND_GAP_S + TICK_S
WAITS_SILENT = REQUESTS * SEND_GAP_S + 6 * TICK_S
DEAD_REPORT = ('127.0.0.4', 8080)
START_LIMIT_S = 60
ANSWER_RUNS = 3  # runs per window answer figure
SETTLE_S = 3  # the first seconds of a shown window: its first paint and the local checks
CLOCK_TICKS = os.sysconf('SC_CLK_TCK')
NAMES = {name: '127.0.0.11' if i == 1 else '127.0.0.2' for i, name in enumerate(HOST_NAMES)}
# Each host name with 2,000 addresses: a log of 10,000 address lines.
LONG_LOG_NAMES = {name: [f'127.{40 + i}.{n // 250}.{n % 250 + 1}' for n in range(2000)]
                  for i, name in enumerate(HOST_NAMES)}
LONG_LOG_NAMES[HOST_NAMES[1]][0] = NAMES[HOST_NAMES[1]]
FLOOD = {'behaviour': 'flood', 'rate': 500, 'duration': 60}  # of each of two replies: 1000/s
FLOOD_WATCH_S = 10  # the flood is watched this long after the verdict
SILENT_SLOTS = [(3, 27120 + i % 2, 0) for i in range(16)]
SERVICE_BOUND_S = 5
SWITCHES, RECHECKS = 5, 3  # per long-log run
VIEW_TARGET_MS = 200
CENTER_ROW = 6
WM_COMMAND, IDM_RECHECK, WM_SHOW_WHOLE_LOG = 0x111, 32778, 2027


class Bench:
    lost = 0          # starts that timed out
    replaced = 0      # sessions replaced after a start was lost twice
    loads = []        # the 1-minute load average, read once a round


def note_load():
    with open('/proc/loadavg') as f:
        Bench.loads.append(float(f.read().split()[0]))


def lab_scenario(**behaviour):
    return scenario([center(i, **behaviour) for i in range(CENTERS)],
                    [user(j, **behaviour) for j in range(USERS)])


def lay_out():
    """The settings, host names and the program copied into the prefix, as the tests run it."""
    write_settings(lab_settings())
    set_host_names(NAMES)
    folder = prefix_path('drive_c', 'menduro')
    os.makedirs(folder, exist_ok=True)
    shutil.copyfile(os.environ['MENDURO_EXE'], os.path.join(folder, 'menduro.exe'))


PROGRAMS = {  # name: (path as the probe starts it, window class)
    'menduro': (lambda: to_windows_path(prefix_path('drive_c', 'menduro', 'menduro.exe')),
                'MENDURO'),
    'floor': (lambda: to_windows_path(os.path.join(win64, 'floor_window.exe')), 'FLOOR'),
    'minimal': (lambda: to_windows_path(os.path.join(win64, 'minimal_window.exe')), 'MINIMAL'),
}


def session_pids(exe_name):
    """Unix processes of this session's prefix running an exe of this name."""
    prefix = ('WINEPREFIX=' + os.environ['WINEPREFIX']).encode()
    pids = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/cmdline', 'rb') as f:
                command = f.read().split(b'\0')[0]
            with open(f'/proc/{entry}/environ', 'rb') as f:
                environment = f.read().split(b'\0')
        except OSError:
            continue
        if command.lower().endswith(exe_name.lower().encode()) and prefix in environment:
            pids.append(int(entry))
    return pids


def usage(pid):
    """CPU seconds (user + system) and peak working set (KiB) of a process."""
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    with open(f'/proc/{pid}/status') as f:
        hwm = next(int(line.split()[1]) for line in f if line.startswith('VmHWM:'))
    return cpu, hwm


def read_line(stream, limit):
    deadline = time.monotonic() + limit
    data = b''
    while not data.endswith(b'\n'):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            return None
        chunk = os.read(stream.fileno(), 256)
        if not chunk:
            return None
        data += chunk
    return data.decode()


def end(probe, exe_name):
    """Ends a start: the probe and the program it started, nothing else of the session."""
    for pid in session_pids(exe_name):
        try:
            os.kill(pid, 9)
        except OSError:
            pass
    probe.kill()
    probe.wait()
    probe.stdin.close()
    probe.stdout.close()


def start_once(name, until, hold):
    exe, class_name = PROGRAMS[name][0](), PROGRAMS[name][1]
    exe_name = exe.rsplit('\\', 1)[1]
    probe = subprocess.Popen([WINE, os.environ['MENDURO_PROBE'], 'start', exe, class_name, until],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, bufsize=0)
    line = read_line(probe.stdout, START_LIMIT_S + 5)
    figures = [float(word) / 1000 for word in (line or '-1 -1').split()]
    if len(figures) != 2 or figures[1] < 0:
        end(probe, exe_name)
        return None
    shown, reached = figures
    if hold > reached:
        time.sleep(hold - reached)
    pids = session_pids(exe_name)
    cpu, hwm = usage(pids[0]) if pids else (float('nan'), float('nan'))
    probe.stdin.write(b'\n')
    try:
        probe.wait(timeout=30)
    except subprocess.TimeoutExpired:
        end(probe, exe_name)
    probe.stdin.close()
    probe.stdout.close()
    return {'shown': shown, 'reached': reached, 'cpu': cpu, 'hwm': hwm}


def timed_start(name, until, hold=0.0):
    """One start, measured; a lost start is tried once more, then the session is replaced.
    `hold` keeps the program running that long from its start before its CPU is read."""
    for attempt in (1, 2):
        result = start_once(name, until, hold)
        if result:
            return result
        Bench.lost += 1
        print(f'bench: a start of {name} did not reach "{until}" within {START_LIMIT_S} s; '
              f'ended{", tried again" if attempt == 1 else ""}', file=sys.stderr, flush=True)
    Bench.replaced += 1
    replace_session(f'a start of {name} was lost twice')
    lay_out()
    return None


def rounds(count, names, until):
    """`count` rounds of one start of each program, the order rotating per round; the first
    round is dropped."""
    results = {name: [] for name in names}
    for number in range(count):
        note_load()
        shift = number % len(names)
        this_round = {name: timed_start(name, until) for name in names[shift:] + names[:shift]}
        for name, result in this_round.items():
            if number and result:
                results[name].append(dict(result, round=number))
    return results


def quartiles(values):
    values = [v for v in values if v == v]
    if not values:
        return float('nan'), float('nan')
    if len(values) == 1:
        return values[0], values[0]
    return statistics.median(values), statistics.quantiles(values, n=4)[0]


def figure(results, key, scale=1.0):
    return tuple(v * scale for v in quartiles([r[key] for r in results]))


def run_after_start(results):
    return quartiles([r['reached'] - r['shown'] for r in results])


def start_ups(count):
    lab = Lab(lab_scenario())
    try:
        return rounds(count, ['menduro', 'minimal', 'floor'], 'shown')
    finally:
        lab.stop()


def silent_service_runs(count):
    """Whole runs with 16 live service slots whose ports drop connections."""
    service = ServiceStandIn(2, SILENT_SLOTS, drop=[27120, 27121])
    try:
        return whole_runs(count, {})
    finally:
        service.stop()


def whole_runs(count, behaviour):
    """Whole runs, each beside the floor left idle as long as that run took (so the floor
    follows the program in every round); the first round is dropped."""
    lab = Lab(lab_scenario(**behaviour))
    try:
        results = {'menduro': [], 'floor': []}
        for number in range(count):
            note_load()
            run = timed_start('menduro', 'evaluated')
            idle = timed_start('floor', 'shown', run['reached']) if run else None
            if number and run and idle:
                results['menduro'].append(run)
                results['floor'].append(idle)
        return results
    finally:
        lab.stop()


def watched_once(during):
    """Runs `during(program)` on a program started after an idle floor program, both watched by
    an answer probe and a paint probe; returns the samples of both and what `during` gave, or
    None when the program's start replaced the session (and the probes with it)."""
    replaced = session_replacements()
    floor = FloorWindow()
    probes = []
    try:
        control = {'answers': AnswerProbe('FLOOR'), 'paints': PaintProbe('FLOOR')}
        probes += control.values()
        if not control['answers'].wait_watching(START_LIMIT_S):
            Bench.lost += 1
            raise RuntimeError(f'the floor program showed no window in {START_LIMIT_S} s')
        program_probes = {'answers': AnswerProbe(), 'paints': PaintProbe()}
        probes += program_probes.values()
        program = Program()
        try:
            if session_replacements() != replaced:
                return None
            extra = during(program)
        finally:
            for probe in probes:
                probe.stop()
            program.close()
        answers = program_probes['answers']
        settled = [a for a, t in zip(answers.answers, answers.times)
                   if answers.times and t > answers.times[0] + SETTLE_S]
        return {'menduro': {key: probe.answers for key, probe in program_probes.items()},
                'control': {key: probe.answers for key, probe in control.items()},
                'settled': settled, 'extra': extra}
    finally:
        for probe in probes:
            probe.stop()
        floor.stop()


def watched(during):
    for _ in range(2):
        result = watched_once(during)
        if result is not None:
            return result
        lay_out()
    raise RuntimeError('the session was replaced at both starts')


def sparse_wait(program, predicate, timeout=120.0, what='condition'):
    """Waits reading the window state every 2 s only: each read sends the window dozens of
    messages, which the answer times would otherwise measure."""
    deadline = time.monotonic() + timeout
    while not predicate(program.state()):
        if time.monotonic() > deadline:
            raise AssertionError(f'timed out waiting for {what}')
        time.sleep(2)


def evaluated(state):
    return state['button']['enabled']


def normal_run(program):
    sparse_wait(program, evaluated, what='the end of the run')


def dead_name_server_run(program):
    last = f'{HOST_NAMES[4]} 域名解析超时'
    sparse_wait(program, lambda s: last in s['log'] and evaluated(s), what='the last time-out')


def dead_report_upload(program):
    normal_run(program)
    time.sleep(2)
    program.driver('command', IDC_REPORT)
    time.sleep(1)
    sparse_wait(program, evaluated, what='the upload to give up')


def flood_run(program):
    normal_run(program)
    time.sleep(FLOOD_WATCH_S)


def probe_switch(*words):
    done = subprocess.run([WINE, PROBE, 'switch', 'MENDURO', *map(str, words)],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          timeout=START_LIMIT_S + 30)
    took = float((done.stdout.strip() or '-1').split()[-1])
    if took < 0:
        raise RuntimeError(f'no view switch within {START_LIMIT_S} s')
    return took


def quiet_long_log(program):
    """Waits for the end of a run with the long log, and for its pane to have taken it."""
    sparse_wait(program, lambda s: evaluated(s) and s['log'].startswith('……'), timeout=180,
                what='the end of the long run')
    time.sleep(3)


def long_log_run(program):
    """Times switches to a row's lines and back, and re-checks, on a 10,000-line log."""
    quiet_long_log(program)
    rect = program.driver('cellrect', CENTER_ROW, 3)['rect']
    cell = (rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)
    times = {'row': [], 'whole': [], 'recheck': []}
    for _ in range(RECHECKS):
        for _ in range(SWITCHES):
            times['row'].append(probe_switch(0, 0, *cell))
            time.sleep(0.5)
            times['whole'].append(probe_switch(WM_SHOW_WHOLE_LOG, 0))
            time.sleep(0.5)
        times['recheck'].append(probe_switch(WM_COMMAND, IDM_RECHECK))
        quiet_long_log(program)
    return times


def answer_figures(during, prepare=lambda: None, restore=lambda: None):
    """The samples of ANSWER_RUNS runs; a run that failed is left out."""
    runs = []
    for _ in range(ANSWER_RUNS):
        note_load()
        prepare()
        try:
            runs.append(watched(during))
        except Exception as error:  # a failed run is reported, the table still printed
            print(f'bench: a watched run failed: {error!r}', file=sys.stderr, flush=True)
            Bench.replaced += 1
            replace_session('a watched run failed')
            lay_out()
        finally:
            restore()
    return runs


def window_answers():
    figures = {}
    lab = Lab(lab_scenario())
    holder = {}
    try:
        figures['normal run'] = answer_figures(normal_run)

        def dead_dns():
            set_host_names({HOST_NAMES[1]: '127.0.0.11'})
            holder['dns'] = DeadNameServer()

        def live_dns():
            holder.pop('dns').stop()
            set_host_names(NAMES)

        figures['name server never answers'] = answer_figures(dead_name_server_run, dead_dns,
                                                              live_dns)

        def dead_report():
            holder['report'] = DroppingServer(*DEAD_REPORT)
            write_settings(dict(lab_settings(), ReportHost='%s:%d' % DEAD_REPORT))

        def live_report():
            holder.pop('report').stop()
            write_settings(lab_settings())

        figures['upload to a report server that drops connections'] = answer_figures(
            dead_report_upload, dead_report, live_report)

        def silent_service():
            holder['service'] = ServiceStandIn(2, SILENT_SLOTS, drop=[27120, 27121])

        def no_service():
            holder.pop('service').stop()

        figures['16 service slots whose ports drop connections'] = answer_figures(
            normal_run, silent_service, no_service)

        figures['10,000-line log switched to 详情 and back and re-checked'] = answer_figures(
            long_log_run, lambda: set_host_names(LONG_LOG_NAMES), lambda: set_host_names(NAMES))
    finally:
        lab.stop()
    flood = Lab(scenario([center(0, **FLOOD)] + [center(i) for i in range(1, CENTERS)],
                         [user(j) for j in range(USERS)]))
    try:
        figures['center server flooding 1,000 replies a second'] = answer_figures(flood_run)
    finally:
        flood.stop()
    return figures


def seconds(pair):
    return f'{pair[0]:.2f} s ({pair[1]:.2f})'


def ratio(a, b):
    if not (b[0] and b[1]):
        return 'n/a'
    return f'{a[0] / b[0]:.2f} × ({a[1] / b[1]:.2f})'


def kib(pair):
    return f'{pair[0] / 1024:.1f} MiB ({pair[1] / 1024:.1f})'


def paired_ratio(starts, key, a, b):
    """Median (lower quartile) of a's figure over b's in each round both started in: the two
    started within a second of each other, under the same load, so the ratio does not move
    with the load from one round to the next as a ratio of two medians does."""
    of_b = {r['round']: r[key] for r in starts[b]}
    ratios = [r[key] / of_b[r['round']] for r in starts[a] if of_b.get(r['round'])]
    median, lower = quartiles(ratios)
    return f'{median:.2f} × ({lower:.2f})'


def start_rows(starts):
    if not all(starts.get(name) for name in ('menduro', 'floor', 'minimal')):
        return []
    wall = {name: figure(starts[name], 'reached') for name in starts}
    cpu = {name: figure(starts[name], 'cpu') for name in starts}
    hwm = {name: figure(starts[name], 'hwm') for name in starts}
    return [
        ('start-up to a visible, filled window, wall', seconds(wall['menduro']),
         'floor ' + seconds(wall['floor']), paired_ratio(starts, 'reached', 'menduro', 'floor'),
         '≤ 1.10 ×'),
        ('start-up, wall, against the minimal window program', seconds(wall['menduro']),
         'minimal ' + seconds(wall['minimal']),
         paired_ratio(starts, 'reached', 'menduro', 'minimal'), 'information'),
        ('start-up, CPU (user + system)', seconds(cpu['menduro']), 'floor ' + seconds(cpu['floor']),
         paired_ratio(starts, 'cpu', 'menduro', 'floor'), ''),
        ('start-up, peak working set', kib(hwm['menduro']), 'floor ' + kib(hwm['floor']),
         paired_ratio(starts, 'hwm', 'menduro', 'floor'), ''),
        ('floor program against the minimal one, wall', seconds(wall['floor']),
         'minimal ' + seconds(wall['minimal']),
         paired_ratio(starts, 'reached', 'floor', 'minimal'), 'information'),
    ]


def run_rows(what, runs, waits):
    if not runs['menduro']:
        return []
    after = run_after_start(runs['menduro'])
    cpu, idle = figure(runs['menduro'], 'cpu'), figure(runs['floor'], 'cpu')
    hwm = figure(runs['menduro'], 'hwm')
    wall = figure(runs['menduro'], 'reached')
    return [
        (f'run after start-up, {what}, wall', seconds(after), f'waits {waits:.1f} s',
         f'{after[0] / waits:.2f} × ({after[1] / waits:.2f})', '≤ 1.1 ×'),
        (f'whole run, {what}, CPU', seconds(cpu),
         f'idle floor over the same {wall[0]:.2f} s: ' + seconds(idle), ratio(cpu, idle), ''),
        (f'whole run, {what}, peak working set', kib(hwm), '', '', ''),
    ]


def spread(values):
    """Median, upper quartile and worst."""
    if not values:
        return float('nan'), float('nan'), float('nan')
    if len(values) == 1:
        return values[0], values[0], values[0]
    return statistics.median(values), statistics.quantiles(values, n=4)[2], max(values)


def milliseconds(values):
    median, upper, worst = spread(values)
    return f'{median:.0f} ({upper:.0f}), worst {worst:.0f} ms'


def sample_rows(what, runs):
    """The answers and paints of the program and its control: median (upper quartile) of all
    samples, and the worst of each run. Each run is judged against its own control."""
    if not runs:
        return [(f'window, {what}', 'no run completed', '', '', '')]
    rows = []
    for key, doing in (('answers', 'answer'), ('paints', 'paint')):
        program = [v for r in runs for v in r['menduro'][key]]
        control = [v for r in runs for v in r['control'][key]]
        pairs = [(max(r['menduro'][key], default=0), max(r['control'][key], default=0))
                 for r in runs]
        allowed = [max(100, 1.5 * c) for _, c in pairs]
        met = all(p <= a for (p, _), a in zip(pairs, allowed))
        worst = ', '.join(f'{p:.0f}' for p, _ in pairs)
        row = (f'window {doing}, {what} ({len(runs)} runs)',
               f'{spread(program)[0]:.0f} ({spread(program)[1]:.0f}) ms; worst {worst} ms',
               f'idle floor {spread(control)[0]:.0f} ({spread(control)[1]:.0f}) ms; worst '
               + ', '.join(f'{c:.0f}' for _, c in pairs) + ' ms', '',
               '≤ 100 ms or 1.5 × its run\'s control (' +
               ', '.join(f'{a:.0f}' for a in allowed) + f' ms): {"met" if met else "missed"}')
        if key == 'answers' and any(r['settled'] for r in runs):
            row = (row[0], row[1] + '; after its first 3 s: ' +
                   ', '.join(f'{max(r["settled"]):.0f}' if r['settled'] else '-' for r in runs)
                   + ' ms') + row[2:]
        rows.append(row)
    return rows


def long_log_rows(runs):
    rows = []
    for key, what in (('row', '详情 of the center row'), ('whole', 'back to the whole log'),
                      ('recheck', 're-check')):
        times = [t for r in runs for t in r['extra'][key]]
        if times:
            verdict = 'met' if max(times) <= VIEW_TARGET_MS else 'missed'
            rows.append((f'10,000-line log, {what}, until shown and painted ({len(times)})',
                         milliseconds(times), '', '', f'≤ {VIEW_TARGET_MS} ms: {verdict}'))
    return rows


def phase(measure, *args, failed):
    """A part of the benchmark; when it fails the table is printed without it."""
    try:
        return measure(*args)
    except Exception as error:
        print(f'bench: {measure.__name__} failed: {error!r}', file=sys.stderr, flush=True)
        return failed


def main(count):
    lay_out()
    started = time.strftime('%Y-%m-%d %H:%M')
    starts = phase(start_ups, count, failed={'menduro': []})
    answering = phase(whole_runs, count, {}, failed={'menduro': []})
    silent = phase(whole_runs, max(3, count // 2), {'behaviour': 'silent'},
                   failed={'menduro': []})
    service = phase(silent_service_runs, max(3, count // 2), failed={'menduro': []})
    watched_runs = phase(window_answers, failed={})
    note_load()

    exes = {t: os.path.join(build, t, 'menduro.exe') for t in ('win32', 'win64')}
    sizes = {t: f'{os.path.getsize(exe) / 1024:.0f} KiB' if os.path.exists(exe) else 'not built'
             for t, exe in exes.items()}
    rows = start_rows(starts)
    rows += run_rows('every server answering', answering, WAITS_ANSWERING)
    rows += run_rows('every server silent', silent, WAITS_SILENT)
    rows += run_rows('16 live service slots on silent ports', service,
                     WAITS_ANSWERING + SERVICE_BOUND_S)
    for what, runs in watched_runs.items():
        rows += sample_rows(what, runs)
        if what.startswith('10,000'):
            rows += long_log_rows(runs)
    rows += [('menduro.exe, 32-bit', sizes['win32'], '', '', '≤ 1024 KiB'),
             ('menduro.exe, 64-bit', sizes['win64'], '', '', '≤ 1024 KiB')]
    print(f'Menduro benchmark, {started}, {count} rounds per figure ({max(3, count // 2)} with '
          f'silent servers), the first dropped as warm-up; medians (lower quartile); start-up '
          f'ratios are those of the starts of one round, whose programs share its load; the '
          f'window\'s answers and paints, and the view switches: median (upper quartile) and '
          f'worst')
    print(f'load average (1 min) during the run: {min(Bench.loads):.1f} to '
          f'{max(Bench.loads):.1f}, median {statistics.median(Bench.loads):.1f}, on '
          f'{os.cpu_count()} cores; lost starts: {Bench.lost}; sessions replaced: '
          f'{Bench.replaced}')
    print('| measure | Menduro | against | ratio | target |')
    print('|---|---|---|---|---|')
    for row in rows:
        print('| ' + ' | '.join(row) + ' |')


if __name__ == '__main__':
    main(int(sys.argv[2]) if len(sys.argv) > 2 else 15)
