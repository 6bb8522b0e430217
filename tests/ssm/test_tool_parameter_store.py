#!/usr/bin/python3
"""End-to-end runs of ov-query-id with --parameter-store-prefix against the
parameter-store test server on 127.0.0.1.

Each run that reads the parameter store is compared with a run of the same
tool that gets the expected option values from the command line, so the
tests do not depend on particular query IDs."""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ssm_fixtures as fx  # noqa: E402

TOOL = None
INPUT = b'GET key1\0SET user:42 value\0HGETALL h\0'
# The rejected value under /ov/base is ignored with this warning.
BASE_WARNING = b'ov-query-id: ignoring parameter /ov/base/extra-fields="abc": parse error\n'

DATA = [
    {'Name': '/ov/base/mode', 'Type': 'String', 'Value': 'redis'},
    {'Name': '/ov/base/decimal', 'Type': 'String', 'Value': 'true'},
    {'Name': '/ov/base/no-such-option', 'Type': 'String', 'Value': '1'},
    {'Name': '/ov/base/extra-fields', 'Type': 'String', 'Value': 'abc'},
    {'Name': '/ov/base/show-digest', 'Type': 'SecureString', 'Value': 'true'},
    {'Name': '/ov/base/deeper/show-verb', 'Type': 'String', 'Value': 'true'},
    {'Name': '/ov/second/decimal', 'Type': 'String', 'Value': 'false'},
    {'Name': '/ov/second/show-verb', 'Type': 'String', 'Value': 'true'},
    {'Name': '/ov/ver/version', 'Type': 'String', 'Value': 'true'},
    {'Name': '/ov/ver/mode', 'Type': 'String', 'Value': 'redis'},
    {'Name': '/show-tags', 'Type': 'String', 'Value': 'true'},
    {'Name': '/ov/bad/mode', 'Type': 'String', 'Value': 'oracle'},
    {'Name': '/ov/bad/show-digest', 'Type': 'String', 'Value': 'true'},
]


class ToolTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix='ov-ssm-e2e-')
        cls.ssm = fx.SsmServer(cls.tmp.name, data=DATA, page_size=2)

    @classmethod
    def tearDownClass(cls):
        cls.ssm.stop()
        cls.tmp.cleanup()

    def setUp(self):
        self.home = fx.TempHome()
        self.ssm.clear_log()

    def tearDown(self):
        self.home.remove()

    def run_tool(self, args, env=None, **env_changes):
        e = dict(env if env is not None else fx.base_env(self.home.path, self.ssm))
        for k, v in env_changes.items():
            if v is None:
                e.pop(k, None)
            else:
                e[k] = v
        p = subprocess.run([TOOL, *args], input=INPUT, env=e, capture_output=True, timeout=60)
        for secret in fx.SECRETS:
            self.assertNotIn(secret.encode(), p.stderr)
            self.assertNotIn(secret.encode(), p.stdout)
        return p

    def reference(self, args):
        """The tool's output with the option values given on the command line
        and no AWS settings at all."""
        p = subprocess.run([TOOL, *args], input=INPUT, capture_output=True, timeout=60,
                           env={'PATH': '/usr/bin:/bin', 'HOME': self.home.path,
                                'AWS_EC2_METADATA_DISABLED': 'true'})
        self.assertEqual(p.returncode, 0, p.stderr)
        return p.stdout

    def assertSameAs(self, ps_args, ref_args, env=None, stderr=BASE_WARNING, **env_changes):
        p = self.run_tool(ps_args, env, **env_changes)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stderr, stderr)
        self.assertEqual(p.stdout, self.reference(ref_args))

    def test_prefixes(self):
        base = ['--mode', 'redis', '--decimal', '--show-digest']
        cases = [
            # With or without the final slash; the value under a deeper level,
            # the unknown name and the rejected value are ignored.
            ('/ov/base', base),
            ('/ov/base/', base),
            # An earlier prefix beats a later one.
            ('/ov/second,/ov/base', ['--mode', 'redis', '--decimal=false', '--show-digest',
                                     '--show-verb']),
            ('/ov/base,/ov/second', base + ['--show-verb']),
            # A trailing comma reads the parameters directly under "/".
            ('/ov/base,', base + ['--show-tags']),
            # A parameter named version does not print the version.
            ('/ov/ver', ['--mode', 'redis']),
            # A mode the option does not allow is ignored, with a warning.
            ('/ov/bad', ['--show-digest']),
        ]
        warnings = {'/ov/ver': b'',
                    '/ov/bad': b'ov-query-id: ignoring parameter /ov/bad/mode="oracle": '
                               b'value not allowed\n'}
        for prefix, ref in cases:
            with self.subTest(prefix=prefix):
                self.assertSameAs(['--parameter-store-prefix', prefix], ref,
                                  stderr=warnings.get(prefix, BASE_WARNING))

    def test_paging(self):
        self.assertSameAs(['--parameter-store-prefix=/ov/base'],
                          ['--mode', 'redis', '--decimal', '--show-digest'])
        reqs = self.ssm.requests()
        # Five parameters directly under /ov/base/, two a page.
        self.assertEqual(len(reqs), 3)
        self.assertEqual(reqs[0]['body'], {'Path': '/ov/base/', 'WithDecryption': True})
        self.assertEqual(sorted(reqs[1]['body']), ['NextToken', 'Path', 'WithDecryption'])
        self.assertNotEqual(reqs[1]['body']['NextToken'], reqs[2]['body']['NextToken'])

    def test_precedence(self):
        conf = self.home.write('ov.conf', json.dumps({'decimal': False, 'show-verb': True}))
        prefix_conf = self.home.write('prefix.conf',
                                      json.dumps({'parameter-store-prefix': '/ov/base'}))
        ref_plain = ['--mode', 'redis', '--decimal=false', '--show-digest']
        cases = [
            ('command line', ['--parameter-store-prefix', '/ov/base', '--decimal=false'], {},
             ref_plain),
            ('environment', ['--parameter-store-prefix', '/ov/base'], {'OV_DECIMAL': 'false'},
             ref_plain),
            ('configuration file', ['--parameter-store-prefix', '/ov/base', '--config-file', conf],
             {}, ref_plain + ['--show-verb']),
            ('prefix from the environment', [], {'OV_PARAMETER_STORE_PREFIX': '/ov/base'},
             ['--mode', 'redis', '--decimal', '--show-digest']),
            ('prefix from a configuration file', ['--config-file', prefix_conf], {},
             ['--mode', 'redis', '--decimal', '--show-digest']),
        ]
        for name, args, env, ref in cases:
            with self.subTest(name):
                self.assertSameAs(args, ref, **env)

    def test_failures(self):
        cases = [
            ('denied', ['--parameter-store-prefix', '/denied/'], {},
             'ssm GetParametersByPath "/denied/": AccessDeniedException: User: '
             'arn:aws:sts::123456789012:assumed-role/test/ov is not authorized'),
            ('second prefix denied', ['--parameter-store-prefix', '/ov/base,/denied/x'], {},
             'ssm GetParametersByPath "/denied/x/": AccessDeniedException'),
            ('throttled', ['--parameter-store-prefix', '/throttled/'], {'AWS_MAX_ATTEMPTS': '2'},
             'ThrottlingException: Rate exceeded'),
            ('no region', ['--parameter-store-prefix', '/ov/base'], {'AWS_REGION': None},
             'no AWS region configured'),
            ('no credentials', ['--parameter-store-prefix', '/ov/base'],
             {'AWS_ACCESS_KEY_ID': None, 'AWS_SECRET_ACCESS_KEY': None},
             'no AWS credentials found'),
            ('bad signature', ['--parameter-store-prefix', '/ov/base'],
             {'AWS_SECRET_ACCESS_KEY': 'wrong-secret'}, 'InvalidSignatureException'),
            ('untrusted certificate', ['--parameter-store-prefix', '/ov/base'],
             {'AWS_CA_BUNDLE': None}, 'certificate'),
            # The client is made before --help is served, so a broken AWS
            # setup fails --help too.
            ('help with no region', ['--parameter-store-prefix', '/ov/base', '--help'],
             {'AWS_REGION': None}, 'no AWS region configured'),
        ]
        for name, args, env, want in cases:
            with self.subTest(name):
                p = self.run_tool(args, **env)
                self.assertEqual(p.returncode, 1)
                self.assertEqual(p.stdout, b'')
                self.assertIn(want.encode(), p.stderr)
                self.assertEqual(p.stderr.count(b'\n'), 1, p.stderr)
                self.assertNotIn(b'wrong-secret', p.stderr)

    def test_no_prefix_means_no_aws(self):
        # Without a prefix nothing about AWS is looked at, not even the region.
        self.assertSameAs(['--mode', 'redis'], ['--mode', 'redis'],
                          env={'PATH': '/usr/bin:/bin', 'HOME': self.home.path,
                               'AWS_EC2_METADATA_DISABLED': 'true'}, stderr=b'')
        self.assertEqual(self.ssm.requests(), [])


def main():
    global TOOL
    ap = argparse.ArgumentParser()
    ap.add_argument('--tool', required=True)
    args, rest = ap.parse_known_args()
    TOOL = os.path.abspath(args.tool)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
