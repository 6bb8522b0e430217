#!/usr/bin/python3
"""An STS test server: AssumeRole and AssumeRoleWithWebIdentity over HTTPS,
query protocol, XML answers.

AssumeRole requests must carry a Signature Version 4 signature (service
sts) that botocore's signer reproduces from the headers the request says it
signed, made with a caller key from the identities file; the session token
must be signed too when the caller has one. AssumeRoleWithWebIdentity
requests must carry no signature and the web token the role expects.

Usage: fake_sts_server.py --cert C --key K --port-file F --identities J
       --roles R [--log L] [--region REGION]
The identities file maps caller access key ids to {"secret", "token"}. The
roles file maps role ARNs to the credentials issued for them: {"key",
"secret", "token"}, plus optional "external_id" (required when set),
"web_token" (the token AssumeRoleWithWebIdentity must present) and "deny"
(always AccessDenied). An entry named "sso:ACCOUNT:ROLE" with "sso_token"
serves the single sign-on portal's GetRoleCredentials
(GET /federation/credentials) for that account and role.
"""
import argparse
import datetime
import http.server
import json
import os
import re
import ssl
import sys
import threading
import time
import urllib.parse
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from botocore_sigv4 import botocore_signature  # noqa: E402

NS = 'https://sts.amazonaws.com/doc/2011-06-15/'
ACCOUNT = '123456789012'
AUTH_RE = re.compile(
    r'^AWS4-HMAC-SHA256 Credential=([^/]+)/(\d{8})/([^/]+)/([^/]+)/aws4_request, '
    r'SignedHeaders=([a-z0-9;-]+), Signature=([0-9a-f]{64})$')
FORM_TYPE = 'application/x-www-form-urlencoded'


class State:
    def __init__(self, args):
        self.args = args
        with open(args.identities) as f:
            self.identities = json.load(f)
        with open(args.roles) as f:
            self.roles = json.load(f)
        self.lock = threading.Lock()

    def log(self, record):
        if not self.args.log:
            return
        with self.lock, open(self.args.log, 'a') as f:
            f.write(json.dumps(record) + '\n')


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    server_version = 'fake-sts'

    def log_message(self, fmt, *a):
        pass

    def send_xml(self, status, xml):
        body = xml.encode()
        self.send_response(status)
        self.send_header('Content-Type', 'text/xml')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def fail(self, status, code, message, record):
        record['answer'] = code
        self.server.state.log(record)
        self.send_xml(status, '<ErrorResponse xmlns="%s"><Error><Type>Sender</Type><Code>%s</Code>'
                      '<Message>%s</Message></Error><RequestId>fake-%d</RequestId>'
                      '</ErrorResponse>' % (NS, code, escape(message), time.monotonic_ns()))

    def do_GET(self):
        state = self.server.state
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        record = {'path': url.path, 'header_names': sorted(k.lower() for k in self.headers.keys()),
                  'action': 'GetRoleCredentials', 'role': 'sso/' + query.get('role_name', ''),
                  'session': None, 'external_id': None, 'duration': None}
        entry = state.roles.get('sso:%s:%s' % (query.get('account_id'), query.get('role_name')))
        if url.path != '/federation/credentials' or entry is None:
            record['answer'] = 'NotFound'
            state.log(record)
            return self.send_json(404, {'message': 'not found'})
        if 'Authorization' in self.headers or \
                self.headers.get('x-amz-sso_bearer_token') != entry['sso_token']:
            record['answer'] = 'UnauthorizedException'
            state.log(record)
            return self.send_json(401, {'message': 'Session token not found or invalid'})
        record['answer'] = 'credentials'
        record['token_ok'] = True
        state.log(record)
        self.send_json(200, {'roleCredentials': {
            'accessKeyId': entry['key'], 'secretAccessKey': entry['secret'],
            'sessionToken': entry['token'],
            'expiration': int((time.time() + 3600) * 1000)}})

    def send_json(self, status, doc):
        body = json.dumps(doc).encode()
        self.send_response(status)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        state = self.server.state
        length = int(self.headers.get('Content-Length', '0'))
        body = self.rfile.read(length)
        record = {'path': self.path,
                  'header_names': sorted(k.lower() for k in self.headers.keys())}
        if not self.headers.get('Content-Type', '').startswith(FORM_TYPE):
            return self.fail(400, 'InvalidParameterValue', 'bad content type', record)
        try:
            form = {k: v[0] for k, v in urllib.parse.parse_qs(
                body.decode(), keep_blank_values=True, strict_parsing=True).items()}
        except (ValueError, UnicodeDecodeError):
            return self.fail(400, 'MalformedQueryString', 'body is not a form', record)
        action = form.get('Action')
        record.update({'action': action, 'role': form.get('RoleArn'),
                       'session': form.get('RoleSessionName'),
                       'external_id': form.get('ExternalId'),
                       'duration': form.get('DurationSeconds')})
        if form.get('Version') != '2011-06-15':
            return self.fail(400, 'InvalidAction', 'unknown version', record)
        role = state.roles.get(form.get('RoleArn', ''))
        if not form.get('RoleSessionName'):
            return self.fail(400, 'ValidationError', 'RoleSessionName is required', record)
        if action == 'AssumeRole':
            error = self.check_signature(state, body, record)
            if error:
                return self.fail(*error, record)
            if role is None or role.get('deny'):
                return self.fail(403, 'AccessDenied',
                                 'User: arn:aws:iam::%s:user/caller is not authorized to perform: '
                                 'sts:AssumeRole on resource: %s' % (ACCOUNT, form.get('RoleArn')),
                                 record)
            if role.get('external_id') and form.get('ExternalId') != role['external_id']:
                return self.fail(403, 'AccessDenied', 'external id does not match', record)
            duration = form.get('DurationSeconds', '3600')
            if not duration.isdigit() or not 900 <= int(duration) <= 43200:
                return self.fail(400, 'ValidationError', 'DurationSeconds out of range', record)
        elif action == 'AssumeRoleWithWebIdentity':
            if 'Authorization' in self.headers or 'X-Amz-Security-Token' in self.headers:
                return self.fail(400, 'InvalidParameterValue', 'request must not be signed', record)
            if role is None or role.get('deny'):
                return self.fail(403, 'AccessDenied', 'Not authorized to perform '
                                 'sts:AssumeRoleWithWebIdentity', record)
            if form.get('WebIdentityToken') != role.get('web_token'):
                return self.fail(400, 'InvalidIdentityToken', 'Couldn\'t retrieve verification '
                                 'key from your identity provider', record)
            record['token_ok'] = True
        else:
            return self.fail(400, 'InvalidAction', 'unknown action', record)
        record['answer'] = 'credentials'
        state.log(record)
        expiration = (datetime.datetime.now(datetime.timezone.utc)
                      + datetime.timedelta(hours=1)).strftime('%Y-%m-%dT%H:%M:%SZ')
        self.send_xml(200, (
            '<{a}Response xmlns="{ns}"><{a}Result><Credentials>'
            '<AccessKeyId>{k}</AccessKeyId><SecretAccessKey>{s}</SecretAccessKey>'
            '<SessionToken>{t}</SessionToken><Expiration>{e}</Expiration></Credentials>'
            '<AssumedRoleUser><Arn>arn:aws:sts::{acct}:assumed-role/x/{sess}</Arn>'
            '<AssumedRoleId>AROA:{sess}</AssumedRoleId></AssumedRoleUser></{a}Result>'
            '<ResponseMetadata><RequestId>fake</RequestId></ResponseMetadata></{a}Response>'
        ).format(a=action, ns=NS, k=escape(role['key']), s=escape(role['secret']),
                 t=escape(role['token']), e=expiration, acct=ACCOUNT,
                 sess=escape(form['RoleSessionName'])))

    def check_signature(self, state, body, record):
        m = AUTH_RE.match(self.headers.get('Authorization', ''))
        if not m:
            return 400, 'IncompleteSignature', 'malformed or missing Authorization header'
        key, day, region, service, signed, sig = m.groups()
        signed = signed.split(';')
        record['signer'] = key
        identity = state.identities.get(key)
        if identity is None:
            return 403, 'InvalidClientTokenId', 'The security token included in the request is invalid.'
        amz_date = self.headers.get('X-Amz-Date', '')
        if region != state.args.region or service != 'sts' or amz_date[:8] != day:
            return 403, 'SignatureDoesNotMatch', 'credential scope does not match the request'
        required = ['content-type', 'host', 'x-amz-date']
        token = identity.get('token')
        if token:
            required.append('x-amz-security-token')
            if self.headers.get('X-Amz-Security-Token') != token:
                return 403, 'InvalidClientTokenId', 'The security token included in the request is invalid.'
        missing = [h for h in required if h not in signed]
        if missing:
            return 403, 'SignatureDoesNotMatch', 'headers not signed: ' + ','.join(missing)
        headers = []
        for name in signed:
            values = self.headers.get_all(name)
            if values is None:
                return 403, 'SignatureDoesNotMatch', 'signed header absent: ' + name
            headers.extend((name, v) for v in values)
        url = 'https://' + self.headers.get('Host', '') + self.path
        _, _, want = botocore_signature('POST', url, headers, body, key, identity['secret'],
                                        token, region, 'sts', amz_date)
        if want != sig:
            return (403, 'SignatureDoesNotMatch',
                    'The request signature we calculated does not match the signature you provided.')
        record['signature_ok'] = True
        return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--cert', required=True)
    ap.add_argument('--key', required=True)
    ap.add_argument('--port-file', required=True)
    ap.add_argument('--identities', required=True)
    ap.add_argument('--roles', required=True)
    ap.add_argument('--log')
    ap.add_argument('--region', default='eu-west-1')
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
