"""The operating system row under the Windows versions Wine reports, and the branch that
follows from the version: where the downloader's configuration file is looked for."""
import os
import subprocess
import unittest

from harness import HOST_NAMES, WINE, LabCase, center, prefix_path, scenario

OS_ROW = 10


def set_wine_version(version):
    """Makes Wine report another Windows version to the programs of the prefix."""
    subprocess.run([WINE, 'reg', 'add', r'HKCU\Software\Wine', '/v', 'Version', '/d', version,
                    '/f'], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def app_data():
    users = prefix_path('drive_c', 'users')
    name = next(n for n in os.listdir(users) if n != 'Public')
    return os.path.join(users, name, 'AppData')


class OsVersion(LabCase, unittest.TestCase):
    # Windows version set in Wine, text shown, folder of PelkorConfig.ini below AppData.
    CASES = [
        ('winxp', '5.1', ('Roaming', 'Orvane', 'Common')),
        ('win7', '6.1', ('LocalLow', 'Orvane', 'Common')),
        ('win10', '10.0', ('LocalLow', 'Orvane', 'Common')),
    ]

    def test_version_row_and_the_configuration_branch(self):
        for wine_version, shown, folder in self.CASES:
            with self.subTest(wine_version):
                try:
                    self.check_version(wine_version, shown, folder)
                finally:
                    self.doCleanups()  # this version's lab and program, even when it failed

    def check_version(self, wine_version, shown, folder):
        configs = {candidate: os.path.join(app_data(), *candidate, 'PelkorConfig.ini')
                   for _, _, candidate in self.CASES}

        def lay_out():
            set_wine_version(wine_version)
            # Every version's candidate exists; only the one for this version may be written.
            for path in configs.values():
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w') as f:
                    f.write('[P2PBase]\r\n')

        # The center host leads to no listed server: the center repair runs.
        self.start(scenario([center(0)]), host_names={HOST_NAMES[1]: '127.0.0.99'},
                   prepare=lay_out)
        state = self.wait_evaluated()
        self.assertEqual(state['cells'][OS_ROW][2:4], ['通过', shown])
        self.assertIn(f'系统版本:{shown}\r\n', state['log'])
        for candidate, path in configs.items():
            with open(path) as f:
                written = 'force_udp_cp_host=127.0.0.11' in f.read()
            self.assertEqual(written, candidate == folder, path)
        self.program.driver('command', 105)
        self.program.wait_exit()


if __name__ == '__main__':
    unittest.main()
