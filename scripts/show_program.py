#!/usr/bin/env python3
"""Starts the lab and the program inside a Wine session (see run.sh) and shows a whole run.

The lab plays the maker's servers on loopback: the web server serves a list of three center
and two user servers, the center server host name resolves to the first center server, and
the settings point the program at all of it. On a private Xvfb nobody can see the window, so
the run is awaited, a screenshot saved as PNG and its path printed, and the program closed.
"""
import os
import sys

build = os.path.abspath(sys.argv[1])
os.environ['MENDURO_EXE'] = os.path.join(build, 'menduro.exe')
os.environ['MENDURO_DRIVER'] = os.path.join(build, 'menduro_driver.exe')
os.environ['MENDURO_ARTIFACTS'] = os.path.join(build, 'screenshots')
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'e2e'))

from harness import (HOST_NAMES, Lab, Program, center, lab_settings, scenario,  # noqa: E402
                     set_host_names, user)
from images import Bitmap  # noqa: E402

lab = Lab(scenario([center(0), center(1), center(2, delay=0.2)], [user(0), user(1)]))
set_host_names({HOST_NAMES[0]: '127.0.0.2', HOST_NAMES[1]: '127.0.0.11'})
program = Program(lab_settings())
try:
    if os.environ.get('MENDURO_ON_XVFB') != '1':
        print('Menduro is running against the lab; close its window to end.')
        sys.exit(program.wait_exit(timeout=None))
    program.wait_for(lambda s: s['button']['enabled'], timeout=60, what='the end of the run')
    bmp, _ = program.screenshot('menduro')
    png = bmp[:-4] + '.png'
    Bitmap(bmp).save_png(png)
    os.remove(bmp)
    print(f'No display: Menduro ran on Xvfb against the lab. Screenshot: {png}')
    program.driver('command', 105)
    program.wait_exit()
finally:
    program.close()
    lab.stop()
