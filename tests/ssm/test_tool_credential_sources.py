#!/usr/bin/python3
"""End-to-end runs of ov-query-id reading the parameter store with
credentials from roles (STS AssumeRole), web identity (STS
AssumeRoleWithWebIdentity) and credential_process, against the STS and
parameter-store test servers on 127.0.0.1.

Each successful run must match a run that gets the same option values from
the command line; the STS server's log shows which calls were made and
that every AssumeRole signature was checked with botocore."""
import argparse
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ssm_fixtures as fx  # noqa: E402

TOOL = None
INPUT = b'GET key1\0SET user:42 value\0'
DATA = [
    {'Name': '/ov/base/mode', 'Type': 'String', 'Value': 'redis'},
    {'Name': '/ov/base/show-digest', 'Type': 'SecureString', 'Value': 'true'},
]
EXPECTED_ARGS = ['--mode', 'redis', '--show-digest']
ARN = fx.ROLE_ARN
BASE_CREDENTIALS = '[base]\naws_access_key_id = %s\naws_secret_access_key = %s\n' % fx.STATIC_KEY


class CredentialSourcesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix='ov-sts-e2e-')
        cls.ssm = fx.SsmServer(cls.tmp.name, data=DATA, page_size=5)
        cls.sts = fx.StsServer(cls.tmp.name, cls.ssm)
        cls.creds = fx.CredentialServer()
        p = subprocess.run([TOOL, *EXPECTED_ARGS], input=INPUT, capture_output=True, timeout=60,
                           env={'PATH': '/usr/bin:/bin', 'AWS_EC2_METADATA_DISABLED': 'true'})
        assert p.returncode == 0, p.stderr
        cls.reference = p.stdout

    @classmethod
    def tearDownClass(cls):
        cls.ssm.stop()
        cls.sts.stop()
        cls.creds.stop()
        cls.tmp.cleanup()

    def setUp(self):
        self.home = fx.TempHome()
        self.ssm.clear_log()
        self.sts.clear_log()
        self.token_file = self.home.write('token', fx.WEB_TOKEN + '\n')

    def tearDown(self):
        self.home.remove()

    def env(self, **changes):
        """No keys in the environment: the credentials come from the source
        under test."""
        e = {
            'PATH': '/usr/bin:/bin',
            'HOME': self.home.path,
            'AWS_REGION': fx.REGION,
            'AWS_ENDPOINT_URL_SSM': self.ssm.url,
            'AWS_ENDPOINT_URL_STS': self.sts.url,
            'AWS_CA_BUNDLE': self.ssm.cert,
            'AWS_EC2_METADATA_DISABLED': 'true',
            'NO_PROXY': '127.0.0.1,localhost',
        }
        for k, v in changes.items():
            if v is None:
                e.pop(k, None)
            else:
                e[k] = v
        return e

    def run_tool(self, env, files):
        for rel, text in files.items():
            self.home.write(rel, text)
        p = subprocess.run([TOOL, '--parameter-store-prefix', '/ov/base'], input=INPUT, env=env,
                           capture_output=True, timeout=60)
        for secret in fx.SECRETS:
            self.assertNotIn(secret.encode(), p.stderr)
            self.assertNotIn(secret.encode(), p.stdout)
        return p

    def sts_calls(self):
        """(action, role name, signer or None, session, external id, duration)."""
        out = []
        for r in self.sts.requests():
            self.assertEqual(r['answer'], 'credentials', r)
            if r['action'] == 'AssumeRole':
                self.assertTrue(r.get('signature_ok'), r)
            elif r['action'] == 'GetRoleCredentials':
                self.assertTrue(r.get('token_ok'), r)
                self.assertNotIn('authorization', r['header_names'])
            else:
                self.assertTrue(r.get('token_ok'), r)
                self.assertNotIn('authorization', r['header_names'])
            out.append((r['action'], r['role'].rsplit('/', 1)[1], r.get('signer'), r['session'],
                        r['external_id'], r['duration']))
        return out

    def test_sources(self):
        helper = self.home.write('bin/my helper.sh', '#!/bin/sh\n[ "$1" = "--as" ] || exit 9\n'
                                 'printf \'{"Version": 1, "AccessKeyId": "%s", '
                                 '"SecretAccessKey": "%s"}\\n\'\n' % fx.STATIC_KEY)
        os.chmod(helper, 0o755)
        container_uri = self.creds.url + '/container/creds'
        sso_config = ('[profile sso]\nsso_session = corp\nsso_account_id = 123456789012\n'
                      'sso_role_name = Reader\n[sso-session corp]\n'
                      'sso_start_url = https://corp.example/start\nsso_region = eu-west-1\n'
                      '[profile onsso]\nrole_arn = %sreader\nsource_profile = sso\n'
                      'role_session_name = on-sso\n' % ARN)
        self.write_sso_cache('corp', fx.SSO_ACCESS_TOKEN, 3600)
        cases = [
            ('web identity from the environment',
             {'AWS_WEB_IDENTITY_TOKEN_FILE': self.token_file, 'AWS_ROLE_ARN': ARN + 'pod',
              'AWS_ROLE_SESSION_NAME': 'pod-session'}, {},
             [('AssumeRoleWithWebIdentity', 'pod', None, 'pod-session', None, None)]),
            ('web identity from profile keys', {'AWS_PROFILE': 'pod'},
             {'.aws/config': '[profile pod]\nweb_identity_token_file = %s\nrole_arn = %spod\n'
                             'role_session_name = from-profile\n' % (self.token_file, ARN)},
             [('AssumeRoleWithWebIdentity', 'pod', None, 'from-profile', None, None)]),
            ('role with a source profile, external id and duration', {'AWS_PROFILE': 'partner'},
             {'.aws/credentials': BASE_CREDENTIALS,
              '.aws/config': '[profile partner]\nrole_arn = %spartner\nsource_profile = base\n'
                             'external_id = ext-42\nduration_seconds = 1800\n'
                             'role_session_name = e2e\n' % ARN},
             [('AssumeRole', 'partner', fx.STATIC_KEY[0], 'e2e', 'ext-42', '1800')]),
            ('chained roles', {'AWS_PROFILE': 'top'},
             {'.aws/credentials': BASE_CREDENTIALS,
              '.aws/config': '[profile top]\nrole_arn = %schained\nsource_profile = mid\n'
                             'role_session_name = s2\n'
                             '[profile mid]\nrole_arn = %sreader\nsource_profile = base\n'
                             'role_session_name = s1\n' % (ARN, ARN)},
             [('AssumeRole', 'reader', fx.STATIC_KEY[0], 's1', None, None),
              ('AssumeRole', 'chained', fx.ROLE_KEY[0], 's2', None, None)]),
            ('role from the container credentials',
             {'AWS_CONTAINER_CREDENTIALS_FULL_URI': container_uri,
              'AWS_CONTAINER_AUTHORIZATION_TOKEN': self.creds.container_auth},
             {'.aws/config': '[default]\nrole_arn = %sreader\ncredential_source = EcsContainer\n'
                             'role_session_name = ecs\n' % ARN},
             [('AssumeRole', 'reader', fx.CONTAINER_KEY[0], 'ecs', None, None)]),
            ('credential_process', {'AWS_PROFILE': 'proc'},
             {'.aws/config': '[profile proc]\ncredential_process = "%s" --as reader\n' % helper},
             []),
            ('endpoints from the services section, CA bundle from the profile',
             {'AWS_ENDPOINT_URL_SSM': None, 'AWS_ENDPOINT_URL_STS': None, 'AWS_CA_BUNDLE': None,
              'AWS_PROFILE': 'svc'},
             {'.aws/credentials': BASE_CREDENTIALS,
              '.aws/config': '[profile svc]\nrole_arn = %sreader\nsource_profile = base\n'
                             'role_session_name = svc\nservices = local\nca_bundle = %s\n'
                             '[services local]\nssm =\n  endpoint_url = %s\n'
                             'sts =\n  endpoint_url = %s\n'
                             % (ARN, self.ssm.cert, self.ssm.url, self.sts.url)},
             [('AssumeRole', 'reader', fx.STATIC_KEY[0], 'svc', None, None)]),
            ('STS endpoint from the profile endpoint_url',
             {'AWS_ENDPOINT_URL_STS': None, 'AWS_PROFILE': 'ep'},
             {'.aws/credentials': BASE_CREDENTIALS,
              '.aws/config': '[profile ep]\nrole_arn = %sreader\nsource_profile = base\n'
                             'role_session_name = ep\nendpoint_url = %s\n' % (ARN, self.sts.url)},
             [('AssumeRole', 'reader', fx.STATIC_KEY[0], 'ep', None, None)]),
            ('single sign-on with the cached token', {'AWS_PROFILE': 'sso',
                                                      'AWS_ENDPOINT_URL_SSO': self.sts.url},
             {'.aws/config': sso_config},
             [('GetRoleCredentials', 'Reader', None, None, None, None)]),
            ('role on top of single sign-on', {'AWS_PROFILE': 'onsso',
                                               'AWS_ENDPOINT_URL_SSO': self.sts.url},
             {'.aws/config': sso_config},
             [('GetRoleCredentials', 'Reader', None, None, None, None),
              ('AssumeRole', 'reader', fx.SSO_KEY[0], 'on-sso', None, None)]),
        ]
        for name, env, files, calls in cases:
            with self.subTest(name):
                self.sts.clear_log()
                self.ssm.clear_log()
                for rel in ('.aws/config', '.aws/credentials'):
                    if os.path.exists(os.path.join(self.home.path, rel)):
                        os.remove(os.path.join(self.home.path, rel))
                p = self.run_tool(self.env(**env), files)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(p.stderr, b'')
                self.assertEqual(p.stdout, self.reference)
                self.assertEqual(self.sts_calls(), calls)
                self.assertTrue(self.ssm.requests())
                self.assertTrue(all(r.get('signature_ok') for r in self.ssm.requests()))

    def write_sso_cache(self, session, token, seconds):
        """The token file that "aws sso login" leaves for `session`."""
        import datetime
        expires = (datetime.datetime.now(datetime.timezone.utc)
                   + datetime.timedelta(seconds=seconds)).strftime('%Y-%m-%dT%H:%M:%SZ')
        name = hashlib.sha1(session.encode()).hexdigest() + '.json'
        self.home.write('.aws/sso/cache/' + name, json.dumps(
            {'startUrl': 'https://corp.example/start', 'region': 'eu-west-1',
             'accessToken': token, 'expiresAt': expires}))

    def test_failures(self):
        self.write_sso_cache('expired', fx.SSO_ACCESS_TOKEN, -60)
        self.write_sso_cache('stale', 'not-the-token', 3600)
        cases = [
            ('role refused', {'AWS_PROFILE': 'r'},
             {'.aws/credentials': BASE_CREDENTIALS,
              '.aws/config': '[profile r]\nrole_arn = %sdenied\nsource_profile = base\n' % ARN},
             'sts AssumeRole for role "%sdenied": AccessDenied: User: ' % ARN),
            ('external id missing', {'AWS_PROFILE': 'r'},
             {'.aws/credentials': BASE_CREDENTIALS,
              '.aws/config': '[profile r]\nrole_arn = %spartner\nsource_profile = base\n' % ARN},
             'AccessDenied: external id does not match'),
            ('wrong web identity token',
             {'AWS_WEB_IDENTITY_TOKEN_FILE': self.home.write('bad-token', 'not-the-token'),
              'AWS_ROLE_ARN': ARN + 'pod'}, {},
             'sts AssumeRoleWithWebIdentity for role "%spod": InvalidIdentityToken' % ARN),
            ('source profile loop', {'AWS_PROFILE': 'a'},
             {'.aws/config': '[profile a]\nrole_arn = %sreader\nsource_profile = b\n'
                             '[profile b]\nrole_arn = %sreader\nsource_profile = a\n' % (ARN, ARN)},
             'source_profile settings form a loop: "a" -> "b" -> "a"'),
            ('failing credential_process', {'AWS_PROFILE': 'p'},
             {'.aws/config': '[profile p]\ncredential_process = /bin/sh -c "echo nope >&2; '
                             'exit 3"\n'},
             'credential_process "/bin/sh" of profile "p" exited with status 3: nope'),
            ('expired single sign-on token', {'AWS_PROFILE': 's'},
             {'.aws/config': '[profile s]\nsso_session = expired\nsso_account_id = 1\n'
                             'sso_role_name = Reader\n[sso-session expired]\n'
                             'sso_start_url = https://x/start\nsso_region = eu-west-1\n'},
             'has expired; run "aws sso login --profile s"'),
            ('single sign-on token refused', {'AWS_PROFILE': 's',
                                              'AWS_ENDPOINT_URL_SSO': self.sts.url},
             {'.aws/config': '[profile s]\nsso_session = stale\nsso_account_id = 123456789012\n'
                             'sso_role_name = Reader\n[sso-session stale]\n'
                             'sso_start_url = https://x/start\nsso_region = eu-west-1\n'},
             'the portal refused the cached token (HTTP 401); run "aws sso login --profile s"'),
            ('STS not trusted', {'AWS_PROFILE': 'r', 'AWS_CA_BUNDLE': None,
                                 'AWS_ENDPOINT_URL_SSM': None},
             {'.aws/credentials': BASE_CREDENTIALS,
              '.aws/config': '[profile r]\nrole_arn = %sreader\nsource_profile = base\n'
                             'endpoint_url = %s\n' % (ARN, self.sts.url)},
             'certificate'),
        ]
        for name, env, files, want in cases:
            with self.subTest(name):
                for rel in ('.aws/config', '.aws/credentials'):
                    if os.path.exists(os.path.join(self.home.path, rel)):
                        os.remove(os.path.join(self.home.path, rel))
                self.ssm.clear_log()
                p = self.run_tool(self.env(**env), files)
                self.assertEqual(p.returncode, 1, p.stderr)
                self.assertEqual(p.stdout, b'')
                self.assertIn(want.encode(), p.stderr)
                self.assertEqual(p.stderr.count(b'\n'), 1, p.stderr)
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
