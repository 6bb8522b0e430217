#!/usr/bin/python3
"""A parameter-store test server: GetParametersByPath over HTTPS.

Every request's Signature Version 4 is recomputed with botocore's signer
from the headers the request says it signed, and refused on any mismatch
with the service's wording, which quotes the canonical request (session
token included).
The server also insists that the content type, the target header and the
session token (when the identity has one) are among the signed headers.

Behaviour by path:
  /denied/...         AccessDeniedException
  /echo-secrets/...   an error whose message quotes the Authorization header,
                      the session token, the signature, the credential scope
                      and the identity's secret key
  /throttled/...      ThrottlingException on every request
  /throttled-once/... ThrottlingException on the first request, then normal
  /slow/...           answers after --slow-seconds
  /same-token/...     one parameter and the same NextToken on every page
  /hangup/...         closes the connection without an answer
  /long-error/N/...   AccessDeniedException whose message repeats a header
                      name and a signature parameter N times
  /garbage/...        status 200 with a body that is not JSON
  anything else       the parameters directly under the path, --page-size a
                      page, SecureString values decrypted when asked

Usage: fake_ssm_server.py --cert C --key K --port-file F --identities J
       [--data D] [--log L] [--region R] [--page-size N] [--slow-seconds S]
The identities file maps access key ids to {"secret": ..., "token": ...}.
"""
import argparse
import base64
import datetime
import http.server
import json
import os
import re
import ssl
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from botocore_sigv4 import botocore_signature  # noqa: E402

TARGET = 'AmazonSSM.GetParametersByPath'
CONTENT_TYPE = 'application/x-amz-json-1.1'
ACCOUNT = '123456789012'
AUTH_RE = re.compile(
    r'^AWS4-HMAC-SHA256 Credential=([^/]+)/(\d{8})/([^/]+)/([^/]+)/aws4_request, '
    r'SignedHeaders=([a-z0-9;-]+), Signature=([0-9a-f]{64})$')
PATH_RE = re.compile(r'^/[a-zA-Z0-9_.\-/]*$')

DEFAULT_DATA = [
    {'Name': '/app/tool/max-digest-length', 'Type': 'String', 'Value': '2048'},
    {'Name': '/app/tool/mode', 'Type': 'String', 'Value': 'pgsql'},
    {'Name': '/app/tool/secret-thing', 'Type': 'SecureString', 'Value': 's3cr3t value'},
    {'Name': '/app/tool/stop-words', 'Type': 'StringList', 'Value': 'a,b,c'},
    {'Name': '/app/tool/decimal', 'Type': 'String', 'Value': 'true'},
    {'Name': '/app/tool/deeper/ignored', 'Type': 'String', 'Value': 'x'},
    {'Name': '/other/mode', 'Type': 'String', 'Value': 'mysql'},
    {'Name': '/throttled-once/mode', 'Type': 'String', 'Value': 'redis'},
]


class State:
    def __init__(self, args):
        self.args = args
        with open(args.identities) as f:
            self.identities = json.load(f)
        self.params = DEFAULT_DATA
        if args.data:
            with open(args.data) as f:
                self.params = json.load(f)
        self.lock = threading.Lock()
        self.seen_paths = set()
        self.direct = {}

    def direct_under(self, prefix):
        """The parameters directly under prefix, found once per prefix: a
        search of all of them for every page would make reading n
        parameters cost n squared."""
        with self.lock:
            if prefix not in self.direct:
                self.direct[prefix] = [
                    p for p in self.params
                    if p['Name'].startswith(prefix) and '/' not in p['Name'][len(prefix):]
                    and p['Name'] != prefix]
            return self.direct[prefix]

    def log(self, record):
        if not self.args.log:
            return
        with self.lock, open(self.args.log, 'a') as f:
            f.write(json.dumps(record) + '\n')


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    server_version = 'fake-ssm'

    def log_message(self, fmt, *a):  # keep test output quiet
        pass

    def send_json(self, status, doc):
        body = json.dumps(doc).encode()
        self.send_response(status)
        self.send_header('Content-Type', CONTENT_TYPE)
        self.send_header('Content-Length', str(len(body)))
        self.send_header('x-amzn-RequestId', 'fake-%d' % time.monotonic_ns())
        self.end_headers()
        self.wfile.write(body)

    def fail(self, status, kind, message, record):
        record['answer'] = kind
        self.server.state.log(record)
        self.send_json(status, {'__type': kind, 'message': message})

    def do_POST(self):
        state = self.server.state
        length = int(self.headers.get('Content-Length', '0'))
        body = self.rfile.read(length)
        record = {'method': 'POST', 'path': self.path,
                  'header_names': sorted(k.lower() for k in self.headers.keys())}
        error = self.check_signature(state, body, record)
        if error:
            return self.fail(*error, record)
        if self.headers.get('X-Amz-Target') != TARGET:
            return self.fail(400, 'UnknownOperationException', 'unknown target', record)
        if self.headers.get('Content-Type') != CONTENT_TYPE:
            return self.fail(400, 'SerializationException', 'bad content type', record)
        try:
            req = json.loads(body)
        except ValueError:
            return self.fail(400, 'SerializationException', 'body is not JSON', record)
        record['body'] = req
        extra = set(req) - {'Path', 'WithDecryption', 'NextToken', 'Recursive',
                            'MaxResults', 'ParameterFilters'}
        if extra or not isinstance(req.get('Path'), str):
            return self.fail(400, 'SerializationException', 'bad request fields', record)
        self.answer(state, req, record)

    def check_signature(self, state, body, record):
        auth = self.headers.get('Authorization', '')
        m = AUTH_RE.match(auth)
        if not m:
            return 400, 'IncompleteSignatureException', 'malformed Authorization header'
        key, day, region, service, signed, sig = m.groups()
        signed = signed.split(';')
        record['signed_headers'] = signed
        identity = state.identities.get(key)
        if identity is None:
            return 400, 'UnrecognizedClientException', 'The security token included in the request is invalid.'
        amz_date = self.headers.get('X-Amz-Date', '')
        if region != state.args.region or service != 'ssm' or amz_date[:8] != day:
            return 400, 'InvalidSignatureException', 'credential scope does not match the request'
        try:
            when = datetime.datetime.strptime(amz_date, '%Y%m%dT%H%M%SZ').replace(
                tzinfo=datetime.timezone.utc)
        except ValueError:
            return 400, 'IncompleteSignatureException', 'bad X-Amz-Date'
        if abs((datetime.datetime.now(datetime.timezone.utc) - when).total_seconds()) > 900:
            return 400, 'InvalidSignatureException', 'Signature expired'
        required = ['content-type', 'host', 'x-amz-date', 'x-amz-target']
        token = identity.get('token')
        if token:
            required.append('x-amz-security-token')
            if self.headers.get('X-Amz-Security-Token') != token:
                return 400, 'UnrecognizedClientException', 'The security token included in the request is invalid.'
        elif 'X-Amz-Security-Token' in self.headers:
            return 400, 'UnrecognizedClientException', 'The security token included in the request is invalid.'
        missing = [h for h in required if h not in signed]
        if missing:
            return 400, 'InvalidSignatureException', 'headers not signed: ' + ','.join(missing)
        headers = []
        for name in signed:
            values = self.headers.get_all(name)
            if values is None:
                return 400, 'InvalidSignatureException', 'signed header absent: ' + name
            headers.extend((name, v) for v in values)
        url = 'https://' + self.headers.get('Host', '') + self.path
        canonical, sts, want = botocore_signature('POST', url, headers, body, key,
                                                  identity['secret'], token, region, 'ssm',
                                                  amz_date)
        if want != sig:
            # Worded as the service words it: the canonical request it
            # computed (session token header included) and the string to sign.
            return (400, 'InvalidSignatureException',
                    'The request signature we calculated does not match the signature you '
                    'provided. Check your AWS Secret Access Key and signing method. Consult the '
                    'service documentation for details.\n\nThe Canonical String for this request '
                    "should have been\n'%s'\n\nThe String-to-Sign should have been\n'%s'\n"
                    % (canonical, sts))
        record['signature_ok'] = True
        return None

    def answer(self, state, req, record):
        path = req['Path']
        if not PATH_RE.match(path):
            return self.fail(400, 'ValidationException',
                             'Parameter path: path must start with "/" and hold only a-zA-Z0-9_.-/', record)
        if path.startswith('/echo-secrets/'):
            # A service answer that quotes every secret of the request back.
            identity = state.identities[AUTH_RE.match(self.headers['Authorization']).group(1)]
            return self.fail(400, 'InvalidSignatureException',
                             'request was:\nAuthorization: %s\nx-amz-security-token:%s\n'
                             'query X-Amz-Credential=%s&X-Amz-Signature=%s\n'
                             'secret %s, token %s'
                             % (self.headers['Authorization'],
                                self.headers.get('X-Amz-Security-Token', ''),
                                self.headers['Authorization'].split('Credential=')[1].split(',')[0],
                                self.headers['Authorization'].split('Signature=')[1],
                                identity['secret'], identity.get('token', '')), record)
        if path.startswith('/long-error/'):
            # /long-error/N/: an error whose message repeats a header and a
            # signature parameter N times each, on one line apiece.
            count = int(path.split('/')[2] or '0')
            return self.fail(400, 'AccessDeniedException',
                             'Authorization: ' * count + '\n' + 'signature=' * count, record)
        if path.startswith('/denied/'):
            return self.fail(400, 'AccessDeniedException',
                             'User: arn:aws:sts::%s:assumed-role/test/ov is not authorized to perform: '
                             'ssm:GetParametersByPath on resource: arn:aws:ssm:%s:%s:parameter%s'
                             % (ACCOUNT, state.args.region, ACCOUNT, path.rstrip('/')), record)
        throttle = path.startswith('/throttled/')
        if path.startswith('/throttled-once/'):
            with state.lock:
                throttle = path not in state.seen_paths
                state.seen_paths.add(path)
        if throttle:
            return self.fail(400, 'ThrottlingException', 'Rate exceeded', record)
        if path.startswith('/slow/'):
            time.sleep(state.args.slow_seconds)
        if path.startswith('/hangup/'):
            record['answer'] = 'hangup'
            state.log(record)
            self.close_connection = True
            return None
        if path.startswith('/garbage/'):
            record['answer'] = 'garbage'
            state.log(record)
            body = b'<html>not json</html>'
            self.send_response(200)
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return None
        if path.startswith('/same-token/'):
            record['answer'] = 'page'
            state.log(record)
            return self.send_json(200, {'Parameters': [self.render(
                {'Name': path + 'mode', 'Type': 'String', 'Value': 'mysql'}, True)],
                'NextToken': 'same'})
        prefix = path if path.endswith('/') else path + '/'
        direct = state.direct_under(prefix)
        start = 0
        if req.get('NextToken'):
            try:
                start = int(base64.b64decode(req['NextToken']).decode().split(':')[1])
            except (ValueError, IndexError):
                return self.fail(400, 'ValidationException', 'The specified token is invalid.', record)
        size = state.args.page_size
        page = direct[start:start + size]
        doc = {'Parameters': [self.render(p, req.get('WithDecryption') is True) for p in page]}
        if start + size < len(direct):
            doc['NextToken'] = base64.b64encode(('page:%d' % (start + size)).encode()).decode()
        record['answer'] = 'page'
        state.log(record)
        self.send_json(200, doc)

    def render(self, p, decrypt):
        value = p['Value']
        if p['Type'] == 'SecureString' and not decrypt:
            value = 'AQICAHh-encrypted-' + base64.b64encode(value.encode()).decode()
        return {'Name': p['Name'], 'Type': p['Type'], 'Value': value, 'Version': 1,
                'LastModifiedDate': 1765800000.0, 'DataType': 'text',
                'ARN': 'arn:aws:ssm:%s:%s:parameter%s' % (self.server.state.args.region,
                                                          ACCOUNT, p['Name'])}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--cert', required=True)
    ap.add_argument('--key', required=True)
    ap.add_argument('--port-file', required=True)
    ap.add_argument('--identities', required=True)
    ap.add_argument('--data')
    ap.add_argument('--log')
    ap.add_argument('--region', default='eu-west-1')
    ap.add_argument('--page-size', type=int, default=2)
    ap.add_argument('--slow-seconds', type=float, default=3.0)
    args = ap.parse_args()

    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    server.daemon_threads = True
    server.state = State(args)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    tmp = args.port_file + '.tmp'
    with open(tmp, 'w') as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, args.port_file)
    server.serve_forever()


if __name__ == '__main__':
    main()
