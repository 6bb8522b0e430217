#!/usr/bin/python3
"""Integration tests of the parameter-store client (through ssm_probe)
against the test servers of ssm_fixtures.py, all on 127.0.0.1."""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ssm_fixtures as fx  # noqa: E402

PROBE = None


class ClientTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix='ov-ssm-')
        cls.ssm = fx.SsmServer(cls.tmp.name, slow_seconds=3.0)
        cls.creds = fx.CredentialServer()

    @classmethod
    def tearDownClass(cls):
        cls.ssm.stop()
        cls.creds.stop()
        cls.tmp.cleanup()

    def setUp(self):
        self.home = fx.TempHome()
        self.ssm.clear_log()
        self.creds.seen.clear()

    def tearDown(self):
        self.home.remove()

    def env(self, **changes):
        env = fx.base_env(self.home.path, self.ssm)
        for k, v in changes.items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        return env

    def probe(self, path, env, *flags):
        p = subprocess.run([PROBE, *flags, path], env=env, capture_output=True, text=True,
                           timeout=60)
        for secret in fx.SECRETS:
            self.assertNotIn(secret, p.stderr)
        if p.returncode == 0:
            return json.loads(p.stdout), ''
        self.assertEqual(p.returncode, 1, p.stderr)
        self.assertEqual(p.stdout, '')
        return None, p.stderr.strip()

    def names_values(self, result):
        out = []
        for page in result['pages']:
            out.extend(tuple(p) for p in page['Parameters'])
        return out

    def test_paging_and_decryption(self):
        for path in ('/app/tool/', '/app/tool'):
            with self.subTest(path=path):
                self.ssm.clear_log()
                got, err = self.probe(path, self.env())
                self.assertEqual(err, '')
                self.assertEqual(self.names_values(got), [
                    ('/app/tool/max-digest-length', '2048'),
                    ('/app/tool/mode', 'pgsql'),
                    ('/app/tool/secret-thing', 's3cr3t value'),
                    ('/app/tool/stop-words', 'a,b,c'),
                    ('/app/tool/decimal', 'true'),
                ])
                self.assertEqual(len(got['pages']), 3)
                reqs = self.ssm.requests()
                self.assertEqual([r['answer'] for r in reqs], ['page'] * 3)
                self.assertEqual(reqs[0]['body'], {'Path': path, 'WithDecryption': True})
                for r, page in zip(reqs[1:], got['pages']):
                    self.assertEqual(r['body'], {'Path': path, 'WithDecryption': True,
                                                 'NextToken': page['NextToken']})
                for r in reqs:
                    self.assertTrue(r['signature_ok'])
                    self.assertEqual(r['signed_headers'],
                                     ['content-type', 'host', 'x-amz-date', 'x-amz-target'])

    def test_empty_path_result(self):
        got, err = self.probe('/nothing/here/', self.env())
        self.assertEqual(err, '')
        self.assertEqual(got, {'pages': [{'Parameters': [], 'NextToken': None}]})

    def test_service_errors(self):
        cases = [
            ('/denied/app/', {}, 'ssm GetParametersByPath "/denied/app/": AccessDeniedException: '
             'User: arn:aws:sts::123456789012:assumed-role/test/ov is not authorized to perform: '
             'ssm:GetParametersByPath on resource: arn:aws:ssm:eu-west-1:123456789012:parameter/denied/app',
             1),
            ('/throttled/', {}, 'ThrottlingException: Rate exceeded', 3),
            ('/throttled/', {'AWS_MAX_ATTEMPTS': '2'}, '(after 2 attempts)', 2),
            ('bad path', {}, 'ValidationException: Parameter path', 1),
            ('/hangup/', {}, 'failed (after 3 attempts): ', 3),
            ('/garbage/', {}, 'ssm GetParametersByPath "/garbage/": malformed response: '
             'response is not a JSON object', 1),
            ('/app/', {'AWS_SECRET_ACCESS_KEY': 'wrong-secret-do-not-print'},
             'InvalidSignatureException: The request signature we calculated does not match', 1),
            ('/app/', {'AWS_ACCESS_KEY_ID': fx.TEMP_KEY[0], 'AWS_SECRET_ACCESS_KEY': fx.TEMP_KEY[1]},
             'UnrecognizedClientException', 1),
            # The answer quotes the canonical request with the token in it.
            ('/app/', {'AWS_ACCESS_KEY_ID': fx.TEMP_KEY[0],
                       'AWS_SECRET_ACCESS_KEY': 'wrong-secret-do-not-print',
                       'AWS_SESSION_TOKEN': fx.TEMP_KEY[2]},
             '?x-amz-security-token:<redacted>?x-amz-target:AmazonSSM.GetParametersByPath??'
             'content-type;host;x-amz-date;x-amz-security-token;x-amz-target?', 1),
            ('/echo-secrets/', {'AWS_ACCESS_KEY_ID': fx.TEMP_KEY[0],
                                'AWS_SECRET_ACCESS_KEY': fx.TEMP_KEY[1],
                                'AWS_SESSION_TOKEN': fx.TEMP_KEY[2]},
             'InvalidSignatureException: request was:?Authorization: <redacted>?'
             'x-amz-security-token:<redacted>?query X-Amz-Credential=<redacted>&'
             'X-Amz-Signature=<redacted>?secret <redacted>, token <redacted>', 1),
        ]
        for path, env, want, attempts in cases:
            with self.subTest(path=path, env=env):
                self.ssm.clear_log()
                got, err = self.probe(path, self.env(**env))
                self.assertIsNone(got)
                self.assertIn(want, err)
                self.assertNotIn('wrong-secret-do-not-print', err)
                self.assertEqual(len(self.ssm.requests()), attempts)

    def test_throttled_once_is_retried(self):
        got, err = self.probe('/throttled-once/', self.env())
        self.assertEqual(err, '')
        self.assertEqual(self.names_values(got), [('/throttled-once/mode', 'redis')])
        self.assertEqual([r['answer'] for r in self.ssm.requests()],
                         ['ThrottlingException', 'page'])

    def test_repeated_next_token(self):
        got, err = self.probe('/same-token/', self.env())
        self.assertEqual(err, '')
        self.assertEqual(len(got['pages']), 2)
        self.assertEqual(self.ssm.requests()[1]['body']['NextToken'], 'same')

    def test_time_out(self):
        start = time.time()
        got, err = self.probe('/slow/', self.env(AWS_MAX_ATTEMPTS='1'), '--timeout-ms', '500')
        self.assertIsNone(got)
        self.assertIn('ssm GetParametersByPath "/slow/": request to ' + self.ssm.url +
                      ' timed out after 500 ms', err)
        self.assertLess(time.time() - start, 2.5)

    def test_certificate_verification(self):
        other_cert, _ = fx.make_certificate(self.home.path, 'other')
        cases = [
            ({'AWS_CA_BUNDLE': other_cert}, 'certificate'),
            # Without AWS_CA_BUNDLE the system trust store is used, which does
            # not hold the test server's certificate.
            ({'AWS_CA_BUNDLE': None}, 'certificate'),
            ({'AWS_CA_BUNDLE': os.path.join(self.home.path, 'missing.pem')},
             'cannot read the CA bundle named by AWS_CA_BUNDLE'),
            ({'AWS_ENDPOINT_URL_SSM': self.ssm.url.replace('127.0.0.1', 'localhost')}, None),
        ]
        for env, want in cases:
            with self.subTest(env=env):
                got, err = self.probe('/app/tool/', self.env(**env))
                if want is None:
                    self.assertEqual(err, '')
                    self.assertEqual(len(self.names_values(got)), 5)
                else:
                    self.assertIsNone(got)
                    self.assertIn(want, err)

    def test_session_token_is_sent_and_signed(self):
        got, err = self.probe('/other/', self.env(AWS_ACCESS_KEY_ID=fx.TEMP_KEY[0],
                                                  AWS_SECRET_ACCESS_KEY=fx.TEMP_KEY[1],
                                                  AWS_SESSION_TOKEN=fx.TEMP_KEY[2]))
        self.assertEqual(err, '')
        self.assertEqual(self.names_values(got), [('/other/mode', 'mysql')])
        self.assertIn('x-amz-security-token', self.ssm.requests()[0]['signed_headers'])

    def test_shared_files(self):
        self.home.write('.aws/credentials',
                        '[default]\naws_access_key_id = WRONGKEY\naws_secret_access_key = x\n'
                        '[team]\naws_access_key_id = %s\naws_secret_access_key = %s\n'
                        'aws_session_token = %s\n' % fx.TEMP_KEY)
        self.home.write('.aws/config', '[profile team]\nregion = %s\n' % fx.REGION)
        alt_creds = self.home.write('alt/creds', '[default]\naws_access_key_id = %s\n'
                                    'aws_secret_access_key = %s\n' % fx.STATIC_KEY)
        alt_config = self.home.write('alt/config', '[default]\nregion = %s\n' % fx.REGION)
        no_env_keys = dict(AWS_ACCESS_KEY_ID=None, AWS_SECRET_ACCESS_KEY=None, AWS_REGION=None)
        cases = [
            (dict(no_env_keys, AWS_PROFILE='team'), None),
            (dict(no_env_keys, AWS_SHARED_CREDENTIALS_FILE=alt_creds, AWS_CONFIG_FILE=alt_config),
             None),
            # The default profile's keys are used (and refused by the server).
            (dict(AWS_ACCESS_KEY_ID=None, AWS_SECRET_ACCESS_KEY=None),
             'UnrecognizedClientException'),
            (dict(no_env_keys, AWS_PROFILE='nobody'), 'AWS profile "nobody" (from AWS_PROFILE) not found'),
            (dict(AWS_REGION=None), 'no AWS region configured'),
        ]
        for env, want in cases:
            with self.subTest(env=env):
                got, err = self.probe('/other/', self.env(**env))
                if want is None:
                    self.assertEqual(err, '')
                    self.assertEqual(self.names_values(got), [('/other/mode', 'mysql')])
                else:
                    self.assertIsNone(got)
                    self.assertIn(want, err)

    def test_container_credentials(self):
        base = dict(AWS_ACCESS_KEY_ID=None, AWS_SECRET_ACCESS_KEY=None,
                    AWS_CONTAINER_CREDENTIALS_FULL_URI=self.creds.url + '/container/creds')
        token_file = self.home.write('token', self.creds.container_auth + '\n')
        cases = [
            (dict(base, AWS_CONTAINER_AUTHORIZATION_TOKEN=self.creds.container_auth), None),
            (dict(base, AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE=token_file), None),
            (dict(base, AWS_CONTAINER_AUTHORIZATION_TOKEN='wrong'),
             'cannot load AWS credentials: container credentials endpoint '
             '(AWS_CONTAINER_CREDENTIALS_FULL_URI) answered HTTP 401'),
        ]
        for env, want in cases:
            with self.subTest(env=env):
                self.creds.seen.clear()
                self.ssm.clear_log()
                got, err = self.probe('/other/', self.env(**env))
                if want is None:
                    self.assertEqual(err, '')
                    self.assertEqual(self.names_values(got), [('/other/mode', 'mysql')])
                    self.assertEqual(self.ssm.requests()[0]['signed_headers'],
                                     ['content-type', 'host', 'x-amz-date',
                                      'x-amz-security-token', 'x-amz-target'])
                else:
                    self.assertIsNone(got)
                    self.assertIn(want, err)
                self.assertEqual([(m, p) for m, p, _ in self.creds.seen],
                                 [('GET', '/container/creds')])

    def test_instance_role(self):
        env = self.env(AWS_ACCESS_KEY_ID=None, AWS_SECRET_ACCESS_KEY=None,
                       AWS_EC2_METADATA_DISABLED=None,
                       AWS_EC2_METADATA_SERVICE_ENDPOINT=self.creds.url)
        got, err = self.probe('/app/tool/', env)
        self.assertEqual(err, '')
        self.assertEqual(len(self.names_values(got)), 5)
        base = '/latest/meta-data/iam/security-credentials/'
        self.assertEqual([(m, p) for m, p, _ in self.creds.seen],
                         [('PUT', '/latest/api/token'), ('GET', base), ('GET', base + 'test-role')])
        # Three pages, one credential lookup.
        self.assertEqual(len(self.ssm.requests()), 3)
        self.assertIn('x-amz-security-token', self.ssm.requests()[0]['signed_headers'])

    def test_no_credentials(self):
        cases = [
            ({}, 'no AWS credentials found (AWS_ACCESS_KEY_ID not set; no keys for profile '
             '"default"'),
            ({'AWS_EC2_METADATA_DISABLED': None,
              # A loopback port with nothing listening.
              'AWS_EC2_METADATA_SERVICE_ENDPOINT': 'http://127.0.0.1:9'},
             'instance metadata service http://127.0.0.1:9: token request failed'),
        ]
        for extra, want in cases:
            with self.subTest(extra=extra):
                got, err = self.probe('/app/', self.env(AWS_ACCESS_KEY_ID=None,
                                                        AWS_SECRET_ACCESS_KEY=None, **extra))
                self.assertIsNone(got)
                self.assertIn(want, err)
                self.assertEqual(self.ssm.requests(), [])


def main():
    global PROBE
    ap = argparse.ArgumentParser()
    ap.add_argument('--probe', required=True)
    args, rest = ap.parse_known_args()
    PROBE = os.path.abspath(args.probe)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
