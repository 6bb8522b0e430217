"""Test servers and helpers shared by the parameter-store test drivers.

All servers listen on 127.0.0.1 only. Nothing here ever contacts a real AWS
address.
"""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REGION = 'eu-west-1'

# Identities the parameter-store server accepts.
STATIC_KEY = ('AKIDSTATICTEST', 'static-secret-do-not-print')
TEMP_KEY = ('ASIATEMPORARY', 'temp-secret-do-not-print', 'temp-token-do-not-print')
CONTAINER_KEY = ('ASIACONTAINER', 'container-secret-do-not-print', 'container-token-do-not-print')
IMDS_KEY = ('ASIAINSTANCE', 'instance-secret-do-not-print', 'instance-token-do-not-print')
# Credentials the STS server issues for roles, and the web identity token.
ROLE_KEY = ('ASIAROLE', 'role-secret-do-not-print', 'role-token-do-not-print')
CHAINED_KEY = ('ASIACHAINED', 'chained-secret-do-not-print', 'chained-token-do-not-print')
WEB_KEY = ('ASIAWEBIDENTITY', 'web-secret-do-not-print', 'web-token-do-not-print')
WEB_TOKEN = 'eyJhbGciOiJSUzI1NiJ9.web-identity-jwt-do-not-print.sig'
SSO_KEY = ('ASIASINGLESIGNON', 'sso-secret-do-not-print', 'sso-token-do-not-print')
SSO_ACCESS_TOKEN = 'sso-access-token-do-not-print'
ROLE_ARN = 'arn:aws:iam::123456789012:role/'
ROLES = {
    ROLE_ARN + 'reader': {'key': ROLE_KEY[0], 'secret': ROLE_KEY[1], 'token': ROLE_KEY[2]},
    ROLE_ARN + 'partner': {'key': ROLE_KEY[0], 'secret': ROLE_KEY[1], 'token': ROLE_KEY[2],
                           'external_id': 'ext-42'},
    ROLE_ARN + 'chained': {'key': CHAINED_KEY[0], 'secret': CHAINED_KEY[1],
                           'token': CHAINED_KEY[2]},
    ROLE_ARN + 'pod': {'key': WEB_KEY[0], 'secret': WEB_KEY[1], 'token': WEB_KEY[2],
                       'web_token': WEB_TOKEN},
    ROLE_ARN + 'denied': {'deny': True},
    'sso:123456789012:Reader': {'key': SSO_KEY[0], 'secret': SSO_KEY[1], 'token': SSO_KEY[2],
                                'sso_token': SSO_ACCESS_TOKEN},
}
SECRETS = [STATIC_KEY[1], TEMP_KEY[1], TEMP_KEY[2], CONTAINER_KEY[1], CONTAINER_KEY[2],
           IMDS_KEY[1], IMDS_KEY[2], 'container-auth-do-not-print', ROLE_KEY[1], ROLE_KEY[2],
           CHAINED_KEY[1], CHAINED_KEY[2], WEB_KEY[1], WEB_KEY[2], WEB_TOKEN, SSO_KEY[1],
           SSO_KEY[2], SSO_ACCESS_TOKEN]


def make_certificate(directory, name):
    """A self-signed certificate for 127.0.0.1 and localhost."""
    cert = os.path.join(directory, name + '.pem')
    key = os.path.join(directory, name + '.key')
    subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes',
                    '-keyout', key, '-out', cert, '-days', '1', '-subj', '/CN=127.0.0.1',
                    '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost'],
                   check=True, capture_output=True)
    return cert, key


class SsmServer:
    """The fake parameter store, run as a child process."""

    def __init__(self, directory, data=None, page_size=2, slow_seconds=3.0):
        self.dir = directory
        self.cert, key = make_certificate(directory, 'ssm')
        self.key = key
        ids = {
            STATIC_KEY[0]: {'secret': STATIC_KEY[1]},
            TEMP_KEY[0]: {'secret': TEMP_KEY[1], 'token': TEMP_KEY[2]},
            CONTAINER_KEY[0]: {'secret': CONTAINER_KEY[1], 'token': CONTAINER_KEY[2]},
            IMDS_KEY[0]: {'secret': IMDS_KEY[1], 'token': IMDS_KEY[2]},
        }
        for k in (ROLE_KEY, CHAINED_KEY, WEB_KEY, SSO_KEY):
            ids[k[0]] = {'secret': k[1], 'token': k[2]}
        ids_file = os.path.join(directory, 'identities.json')
        with open(ids_file, 'w') as f:
            json.dump(ids, f)
        self.log = os.path.join(directory, 'ssm-requests.jsonl')
        port_file = os.path.join(directory, 'ssm.port')
        cmd = [sys.executable, os.path.join(HERE, 'fake_ssm_server.py'), '--cert', self.cert,
               '--key', key, '--port-file', port_file, '--identities', ids_file,
               '--log', self.log, '--region', REGION, '--page-size', str(page_size),
               '--slow-seconds', str(slow_seconds)]
        if data is not None:
            data_file = os.path.join(directory, 'data.json')
            with open(data_file, 'w') as f:
                json.dump(data, f)
            cmd += ['--data', data_file]
        self.proc = subprocess.Popen(cmd)
        deadline = time.time() + 20
        while not os.path.exists(port_file):
            if self.proc.poll() is not None or time.time() > deadline:
                raise RuntimeError('parameter-store test server did not start')
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())
        self.url = 'https://127.0.0.1:%d' % self.port

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [json.loads(line) for line in f]

    def clear_log(self):
        if os.path.exists(self.log):
            os.remove(self.log)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


class StsServer:
    """The fake STS, run as a child process. It serves the certificate of
    `ssm` (made for 127.0.0.1), so one CA bundle trusts both servers."""

    def __init__(self, directory, ssm):
        self.dir = directory
        callers = {
            STATIC_KEY[0]: {'secret': STATIC_KEY[1]},
            ROLE_KEY[0]: {'secret': ROLE_KEY[1], 'token': ROLE_KEY[2]},
            CONTAINER_KEY[0]: {'secret': CONTAINER_KEY[1], 'token': CONTAINER_KEY[2]},
            IMDS_KEY[0]: {'secret': IMDS_KEY[1], 'token': IMDS_KEY[2]},
            SSO_KEY[0]: {'secret': SSO_KEY[1], 'token': SSO_KEY[2]},
        }
        ids_file = os.path.join(directory, 'sts-callers.json')
        roles_file = os.path.join(directory, 'sts-roles.json')
        with open(ids_file, 'w') as f:
            json.dump(callers, f)
        with open(roles_file, 'w') as f:
            json.dump(ROLES, f)
        self.log = os.path.join(directory, 'sts-requests.jsonl')
        port_file = os.path.join(directory, 'sts.port')
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(HERE, 'fake_sts_server.py'), '--cert', ssm.cert,
             '--key', ssm.key, '--port-file', port_file, '--identities', ids_file,
             '--roles', roles_file, '--log', self.log, '--region', REGION])
        deadline = time.time() + 20
        while not os.path.exists(port_file):
            if self.proc.poll() is not None or time.time() > deadline:
                raise RuntimeError('STS test server did not start')
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())
        self.url = 'https://127.0.0.1:%d' % self.port

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [json.loads(line) for line in f]

    def clear_log(self):
        if os.path.exists(self.log):
            os.remove(self.log)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


class CredentialServer:
    """Plain-HTTP instance-metadata (IMDSv2) and container-credential
    endpoints in a thread. Records each request as (method, path, headers)."""

    def __init__(self):
        self.seen = []
        self.imds_token = 'imds-session-token'
        self.container_auth = 'container-auth-do-not-print'
        self.expiration = time.strftime('%Y-%m-%dT%H:%M:%SZ', time.gmtime(time.time() + 3600))
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.1'

            def log_message(self, *a):
                pass

            def reply(self, status, body):
                data = body.encode()
                self.send_response(status)
                self.send_header('Content-Length', str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def record(self):
                outer.seen.append((self.command, self.path, dict(self.headers)))

            def do_PUT(self):
                self.record()
                if self.path != '/latest/api/token' or \
                        'X-aws-ec2-metadata-token-ttl-seconds' not in self.headers:
                    return self.reply(400, '')
                self.reply(200, outer.imds_token)

            def do_GET(self):
                self.record()
                if self.path.startswith('/latest/'):
                    if self.headers.get('X-aws-ec2-metadata-token') != outer.imds_token:
                        return self.reply(401, '')
                    base = '/latest/meta-data/iam/security-credentials/'
                    if self.path == base:
                        return self.reply(200, 'test-role')
                    if self.path == base + 'test-role':
                        return self.reply(200, outer.creds_json(IMDS_KEY, code=True))
                    return self.reply(404, '')
                if self.path == '/container/creds':
                    if self.headers.get('Authorization') != outer.container_auth:
                        return self.reply(401, '{"message":"bad token"}')
                    return self.reply(200, outer.creds_json(CONTAINER_KEY))
                self.reply(404, '')

        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.url = 'http://127.0.0.1:%d' % self.port
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def creds_json(self, key, code=False):
        doc = {'AccessKeyId': key[0], 'SecretAccessKey': key[1], 'Token': key[2],
               'Expiration': self.expiration}
        if code:
            doc.update({'Code': 'Success', 'Type': 'AWS-HMAC'})
        return json.dumps(doc)

    def stop(self):
        self.server.shutdown()


def base_env(home, ssm):
    """A clean environment: nothing from the caller's AWS settings leaks in."""
    return {
        'PATH': '/usr/bin:/bin',
        'HOME': home,
        'AWS_REGION': REGION,
        'AWS_ENDPOINT_URL_SSM': ssm.url,
        'AWS_CA_BUNDLE': ssm.cert,
        'AWS_ACCESS_KEY_ID': STATIC_KEY[0],
        'AWS_SECRET_ACCESS_KEY': STATIC_KEY[1],
        'AWS_EC2_METADATA_DISABLED': 'true',
        'NO_PROXY': '127.0.0.1,localhost',
    }


class TempHome:
    def __init__(self):
        self.path = tempfile.mkdtemp(prefix='ov-ssm-home-')

    def write(self, rel, text):
        p = os.path.join(self.path, rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, 'w') as f:
            f.write(text)
        return p

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)
