#!/usr/bin/env python3
"""Starts the lab and the program inside a Wine session (see run.sh) and shows a whole run.

The lab plays the maker's servers on loopback: the web server serves a list of three center
and two user servers, the center server host name resolves to the first center server, and
the settings point the program at all of it. On a private Xvfb nobody can see the window, so
the run is awaited, a screenshot saved as PNG and its path printed, and the program closed.

A busy machine slows every step: the window is read again while it is too busy to answer,
for as long as a run may take. What happens goes to a log beside the build; a failure ends
with one sentence and the log's path.
"""
import os
import sys
import time
import traceback

build = os.path.abspath(sys.argv[1])
os.environ['MENDURO_EXE'] = os.path.join(build, 'menduro.exe')
os.environ['MENDURO_DRIVER'] = os.path.join(build, 'menduro_driver.exe')
os.environ['MENDURO_ARTIFACTS'] = os.path.join(build, 'screenshots')
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'e2e'))

from harness import (HOST_NAMES, DriverError, Lab, Program, center,  # noqa: E402
                     lab_settings, scenario, set_host_names, user)
from images import Bitmap  # noqa: E402

LOG = os.path.join(build, 'run.log')
RUN_LIMIT_S = 600  # the run itself takes seconds; Wine on a loaded machine takes its time
IDM_EXIT = 105


def note(text):
    print(f'{time.strftime("%H:%M:%S")} {text}', file=sys.stderr, flush=True)


def wait_for_the_end_of_the_run(program):
    """Polls the window until the run has ended; a window too busy to answer is asked again."""
    deadline = time.monotonic() + RUN_LIMIT_S
    while True:
        try:
            if program.state()['button']['enabled']:
                return
        except DriverError as error:
            if program.process.poll() is not None:
                raise
            note(f'the window did not answer ({error}); asking again')
        if time.monotonic() > deadline:
            raise TimeoutError(f'the run did not end within {RUN_LIMIT_S} s')
        time.sleep(0.5)


def show_a_run():
    note('starting the lab')
    lab = Lab(scenario([center(0), center(1), center(2, delay=0.2)], [user(0), user(1)]))
    program = None
    try:
        set_host_names({HOST_NAMES[0]: '127.0.0.2', HOST_NAMES[1]: '127.0.0.11'})
        note('starting Menduro')
        program = Program(lab_settings())
        if os.environ.get('MENDURO_ON_XVFB') != '1':
            print('Menduro is running against the lab; close its window to end.')
            return program.wait_exit(timeout=None)
        note('waiting for the end of the run')
        wait_for_the_end_of_the_run(program)
        bmp, _ = program.screenshot('menduro')
        png = bmp[:-4] + '.png'
        Bitmap(bmp).save_png(png)
        os.remove(bmp)
        note(f'screenshot saved: {png}')
        print(f'No display: Menduro ran on Xvfb against the lab. Screenshot: {png}')
        program.driver('command', IDM_EXIT)
        program.wait_exit(timeout=60)
        return 0
    finally:
        if program:
            program.close()
        lab.stop()


def main():
    with open(LOG, 'w') as log:
        sys.stderr = log  # the harness's notes (a replaced Wine session) go there too
        try:
            return show_a_run()
        except Exception as error:  # noqa: BLE001 (any failure: one sentence, the log's path)
            traceback.print_exc(file=log)
            reason = str(error).splitlines()[0] if str(error) else type(error).__name__
            print(f'run: Menduro could not show a run ({reason[:160]}). Details: {LOG}')
            return 1
        finally:
            sys.stderr = sys.__stderr__


if __name__ == '__main__':
    sys.exit(main())
