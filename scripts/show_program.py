#!/usr/bin/env python3
"""Starts the program inside a Wine session (see run.sh) and shows it.

On a private Xvfb nobody can see the window, so the program is given a few seconds to run,
a screenshot is saved as PNG and its path printed, and the program is closed.
"""
import os
import sys
import time

build = os.path.abspath(sys.argv[1])
os.environ['MENDURO_EXE'] = os.path.join(build, 'menduro.exe')
os.environ['MENDURO_DRIVER'] = os.path.join(build, 'menduro_driver.exe')
os.environ['MENDURO_ARTIFACTS'] = os.path.join(build, 'screenshots')
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'e2e'))

from harness import Program  # noqa: E402
from images import Bitmap  # noqa: E402

program = Program()
try:
    if os.environ.get('MENDURO_ON_XVFB') != '1':
        print('Menduro is running; close its window to end.')
        sys.exit(program.wait_exit(timeout=None))
    time.sleep(5)
    bmp, _ = program.screenshot('menduro')
    png = bmp[:-4] + '.png'
    Bitmap(bmp).save_png(png)
    os.remove(bmp)
    print(f'No display: Menduro ran on Xvfb. Screenshot: {png}')
    program.driver('command', 105)
    program.wait_exit()
finally:
    program.close()
