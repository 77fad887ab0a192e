"""Every row says why, and what to do next: a check that could not be made reads "无法检测",
each problem row carries the next step for the cause the run found (its tooltip), and the
failures that used to pass in silence get their lines: a list's unusable lines, two servers
whose address and port add up to the same timer id."""
import os
import shutil
import unittest

from harness import LabCase, center, endpoint, scenario, to_windows_path, user, web
from player import (GENERATIONS, ServiceStandIn, config_file, install, install_dir, linux_path,
                    reg, uninstall_all, write_config)

VERSION_ROW, CACHE_ROW, CENTER_ROW, USER_ROW, SECURITY_ROW = 1, 3, 6, 7, 13
INSTALLATION_DONE = '安装信息检测完成'
IDM_RECHECK = 32778
TIP_WAIT_MS = 5000
SERVICE_PORT = 27131


def to_prefix_path(path):
    """A path inside the prefix's drive C: as the program names it."""
    return 'C:\\' + os.path.relpath(path, linux_path('C:\\')).replace('/', '\\')


def healthy_player():
    """The V2.0 player installed, its cache folder writable and its service alive."""
    install(2)
    os.makedirs(linux_path('C:\\cache\\v2'), exist_ok=True)
    write_config(2, 'C:\\cache\\v2')


class Advice(LabCase, unittest.TestCase):
    def test_the_security_row_without_a_security_centre_could_not_be_checked(self):
        # Wine's WMI has no security centre namespace, as on server editions of Windows.
        program = self.start(scenario([center(0)], [user(0)]))
        state = self.wait_evaluated(60)
        self.assertEqual(state['cells'][SECURITY_ROW][2:4], ['无法检测', '详情'])
        self.assertIn('本系统没有安全中心，无法列出杀软', state['log'])

        tip = program.driver('tooltip', SECURITY_ROW, 2, TIP_WAIT_MS)
        self.assertTrue(tip['visible'], tip)
        self.assertEqual(tip['text'].replace('\r\n', '\n'),
                         '原因：无法查询安全中心（本系统没有安全中心，或WMI不可用）\n建议：无需处理')

        # A row that passed has nothing to say.
        tip = program.driver('tooltip', CENTER_ROW, 2, 1500)
        self.assertEqual(state['cells'][CENTER_ROW][2], '通过(1/1)')
        self.assertFalse(tip['visible'], tip)


class Headline(LabCase, unittest.TestCase):
    def test_every_server_silent_while_names_and_the_list_work_is_told_as_udp_blocked(self):
        service = ServiceStandIn(2, [(3, SERVICE_PORT, 0)], [SERVICE_PORT])
        self.addCleanup(service.stop)
        self.addCleanup(uninstall_all)
        silent = {'behaviour': 'silent'}
        program = self.start(scenario([center(0, **silent), center(1, **silent)],
                                      [user(0, **silent)]), prepare=healthy_player)
        state = program.wait_for(lambda s: s['button']['enabled'] and '问题' in s['status'],
                                 60, 'the headline')
        for item in (1, 2, 3, 4, 5):
            self.assertTrue(state['cells'][item][2].startswith('通过'), state['cells'][item])
        # The server rows, and under Wine the providers nobody can check ("提示"); the
        # security row could not be checked and is no problem found.
        self.assertEqual(state['status'],
                         '发现3个问题：本网络屏蔽了UDP：域名解析和列表下载正常，服务器却全部无响应，'
                         '请在防火墙或路由器中允许播放器使用UDP通信')
        self.assertNotIn(state['status'], state['log'])  # shown, never a line of the log
        tip = program.driver('tooltip', USER_ROW, 2, TIP_WAIT_MS)
        self.assertEqual(tip['text'].replace('\r\n', '\n'),
                         '原因：用户服务器全部无响应\n建议：请在防火墙中允许播放器使用UDP通信')
        # The row's 详情 opens with the same cause and next step, above its lines.
        program.driver('click', USER_ROW, 3)
        shown = program.wait_log('返回全部日志')['log']
        self.assertTrue(shown.startswith('返回全部日志\r\n原因：用户服务器全部无响应\r\n'
                                         '建议：请在防火墙中允许播放器使用UDP通信\r\n'
                                         '[用户服务器]'), shown)


class Installation(LabCase, unittest.TestCase):
    def setUp(self):
        self.addCleanup(uninstall_all)

    def test_a_configuration_file_nobody_can_open_leaves_the_cache_row_unchecked(self):
        program = self.start(scenario([center(0)], [user(0)]), prepare=healthy_player)
        self.wait_evaluated(60)
        # Another program holds conf2.db for itself alone.
        program.driver('lockfile', to_windows_path(config_file(2)))
        program.driver('command', IDM_RECHECK)
        state = program.wait_for(lambda s: s['cells'][CACHE_ROW][2], 60, 'the cache row')
        self.assertEqual(state['cells'][CACHE_ROW][2:4], ['无法检测', '详情'])
        self.assertIn(f'V2.0 配置文件: {to_prefix_path(config_file(2))}(无法读取, errorcode=32)',
                      state['log'])
        self.assertNotIn('缓存路径未创建', state['log'])
        tip = program.driver('tooltip', CACHE_ROW, 2, TIP_WAIT_MS)
        self.assertIn('原因：播放器配置文件无法打开', tip['text'])

    def test_a_configuration_file_that_is_a_folder_cannot_be_read_either(self):
        def folder_for_a_file():
            install(2)
            os.makedirs(config_file(2), exist_ok=True)

        self.addCleanup(lambda: shutil.rmtree(config_file(2), ignore_errors=True))
        self.start(scenario([center(0)], [user(0)]), prepare=folder_for_a_file)
        state = self.program.wait_log(INSTALLATION_DONE, 60)
        self.assertEqual(state['cells'][CACHE_ROW][2], '无法检测')
        self.assertIn(f'V2.0 配置文件: {to_prefix_path(config_file(2))}(无法读取, errorcode=5)',
                      state['log'])

    def test_a_missing_player_executable_fails_the_version_row(self):
        exe = GENERATIONS[2][1]
        cases = [  # what InstallExe names, the line expected
            ('C:\\', f'V2.0 主程序不存在: C:\\{exe}'),
            (f'{install_dir(2)}\\other.exe', f'V2.0 主程序不存在: {install_dir(2)}\\{exe}'),
        ]
        for named, line in cases:
            with self.subTest(named=named):
                def misnamed():
                    folder = linux_path(install_dir(2))
                    os.makedirs(folder, exist_ok=True)
                    open(os.path.join(folder, 'other.exe'), 'wb').close()
                    reg('add', f'HKLM\\Software\\{GENERATIONS[2][0]}', '/v', 'InstallExe', '/t',
                        'REG_SZ', '/d', named, '/f')

                self.start(scenario([center(0)], [user(0)]), prepare=misnamed)
                state = self.program.wait_log(INSTALLATION_DONE, 60)
                self.assertEqual(state['cells'][VERSION_ROW][2], '未通过')
                self.assertIn(line, state['log'])
                self.assertNotIn('版本: 0.0.0.0', state['log'])
                self.program.close()
                self.lab.stop()
                uninstall_all()


class SilentFailures(LabCase, unittest.TestCase):
    def test_unusable_list_lines_are_named_on_their_rows(self):
        servers = [center(0), center(1), user(0), user(1)]
        text = (f'{endpoint(servers[0])}\r\n{"9" * 310}\r\n---\r\n{endpoint(servers[2])}\r\n'
                f'{endpoint(servers[3])}')  # the last line has no line end
        lab = scenario(servers[:2], servers[2:])
        lab['web'] = web(list_text=text)
        program = self.start(lab)
        state = self.wait_evaluated(60)
        self.assertEqual(state['cells'][CENTER_ROW][2], '通过(1/1)')
        self.assertEqual(state['cells'][USER_ROW][2], '通过(1/1)')
        log = state['log']
        self.assertEqual(log.count('无法识别，未使用'), 2, log)
        program.driver('click', CENTER_ROW, 3)
        center_lines = program.wait_log('返回全部日志')['log']
        self.assertIn('IP列表第2行无法识别，未使用', center_lines)
        self.assertNotIn('第5行', center_lines)
        program.driver('click', USER_ROW, 3)
        user_lines = program.wait_log('第5行')['log']
        self.assertIn('IP列表第5行无法识别，未使用', user_lines)

    def test_an_empty_list_says_it_named_no_server(self):
        lab = scenario([center(0)], [user(0)])
        lab['web'] = web(list_text='')
        self.start(lab)
        state = self.wait_evaluated(60)
        self.assertEqual(state['cells'][CENTER_ROW][2], '未通过(0/0)')
        self.assertEqual(state['cells'][USER_ROW][2], '未通过(0/0)')
        self.assertIn('IP列表中没有中心服务器', state['log'])
        self.assertIn('IP列表中没有用户服务器', state['log'])
        tip = self.program.driver('tooltip', USER_ROW, 2, TIP_WAIT_MS)
        self.assertIn('原因：服务器列表中没有可测试的服务器', tip['text'])

    def test_two_servers_whose_address_and_port_add_up_alike_keep_their_own_time_outs(self):
        # 127.0.0.2 + 8256 and 127.1.0.2 + 8000 are the same 32-bit sum.
        for answering, silent in (('center', 'user'), ('user', 'center')):
            with self.subTest(answering=answering):
                servers = {'center': {'address': '127.0.0.2', 'port': 8256},
                           'user': {'address': '127.1.0.2', 'port': 8000}}
                servers[silent]['behaviour'] = 'silent'
                self.start(scenario([servers['center']], [servers['user']]))
                state = self.wait_evaluated(60)
                log = state['log']
                if answering == 'center':
                    self.assertEqual(state['cells'][CENTER_ROW][2], '通过(1/1)')
                    self.assertEqual(state['cells'][USER_ROW][2], '未通过(0/1)')
                    self.assertNotIn('注册超时', log)
                    self.assertNotIn('查询超时', log)
                    self.assertIn('[用户服务器][127.xxx.xxx.2:8000] 登录超时', log)
                else:
                    self.assertEqual(state['cells'][CENTER_ROW][2], '未通过(0/1)')
                    self.assertEqual(state['cells'][USER_ROW][2], '通过(1/1)')
                    self.assertIn('[中心服务器][127.xxx.xxx.2:8256] 注册超时', log)
                    self.assertIn('[中心服务器][127.xxx.xxx.2:8256] 查询超时', log)
                    self.assertNotIn('登录超时', log)
                self.program.close()
                self.lab.stop()


if __name__ == '__main__':
    unittest.main()
