"""Signature Version 4 computed with botocore's signer, for the tests.

Used by the fake parameter-store server to check the signature of every
request it receives, and on its own to print reference signatures:

    python3 botocore_sigv4.py   # prints the reference vectors as JSON
"""
import json
import sys

from botocore.auth import SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials


def botocore_signature(method, url, headers, body, access_key, secret_key,
                       token, region, service, amz_date):
    """Returns (canonical_request, string_to_sign, signature) for a request
    whose headers are exactly `headers` (a list of (name, value) pairs)."""
    creds = Credentials(access_key, secret_key, token or None)
    auth = SigV4Auth(creds, service, region)
    req = AWSRequest(method=method, url=url, data=body)
    for name, value in headers:
        req.headers[name] = value
    req.context['timestamp'] = amz_date
    canonical = auth.canonical_request(req)
    sts = auth.string_to_sign(req, canonical)
    return canonical, sts, auth.signature(sts, req)


# Reference requests shaped after the AWS Signature Version 4 test suite
# (same example keys, date, region and service), plus two requests shaped
# like this project's parameter-store calls.
EXAMPLE_KEY = ('AKIDEXAMPLE', 'wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY')
EXAMPLE_DATE = '20150830T123600Z'
VECTORS = [
    ('get-vanilla', 'GET', 'https://example.amazonaws.com/',
     [('Host', 'example.amazonaws.com'), ('X-Amz-Date', EXAMPLE_DATE)],
     b'', None, 'us-east-1', 'service', EXAMPLE_DATE),
    ('get-vanilla-query-order-key-case', 'GET',
     'https://example.amazonaws.com/?Param2=value2&Param1=value1',
     [('Host', 'example.amazonaws.com'), ('X-Amz-Date', EXAMPLE_DATE)],
     b'', None, 'us-east-1', 'service', EXAMPLE_DATE),
    ('get-header-value-trim', 'GET', 'https://example.amazonaws.com/',
     [('Host', 'example.amazonaws.com'), ('My-Header1', ' value1'),
      ('My-Header2', ' "a   b   c"'), ('X-Amz-Date', EXAMPLE_DATE)],
     b'', None, 'us-east-1', 'service', EXAMPLE_DATE),
    ('post-vanilla', 'POST', 'https://example.amazonaws.com/',
     [('Host', 'example.amazonaws.com'), ('X-Amz-Date', EXAMPLE_DATE)],
     b'', None, 'us-east-1', 'service', EXAMPLE_DATE),
    ('post-x-www-form-urlencoded', 'POST', 'https://example.amazonaws.com/',
     [('Content-Type', 'application/x-www-form-urlencoded'),
      ('Host', 'example.amazonaws.com'), ('X-Amz-Date', EXAMPLE_DATE)],
     b'Param1=value1', None, 'us-east-1', 'service', EXAMPLE_DATE),
    ('post-sts-header-after', 'POST', 'https://example.amazonaws.com/',
     [('Host', 'example.amazonaws.com'), ('X-Amz-Date', EXAMPLE_DATE),
      ('X-Amz-Security-Token', 'AQoDYXdzEPT//////////wEXAMPLEtc764bNrC9SAPBSM22wDOk4x4HIZ8j4FZTwdQWLWsKWHGBuFqwAeMicRXmxfpSPfIeoIYRqTflfKD8YUuwthAx7mSEI/qkPpKPi/kMcGdQrmGdeehM4IC1NtBmUpp2wUE8phUZampKsburEDy0KPkyQDYwT7WZ0wq5VSXDvp75YU9HFvlRd8Tx6q6fE8YQcHNVXAkiY9q6d+xo0rKwT38xVqr7ZD0u0iPPkUL64lIZbqBAz+scqKmlzm8FDrypNC9Yjc8fPOLn9FX9KSYvKTr4rvx3iSIlTJabIQwj2ICCR/oLxBA==')],
     b'', None, 'us-east-1', 'service', EXAMPLE_DATE),
    ('ssm-get-parameters-by-path', 'POST', 'https://ssm.eu-west-1.amazonaws.com/',
     [('Content-Type', 'application/x-amz-json-1.1'),
      ('Host', 'ssm.eu-west-1.amazonaws.com'),
      ('X-Amz-Date', '20261215T115500Z'),
      ('X-Amz-Target', 'AmazonSSM.GetParametersByPath')],
     b'{"Path":"/app/tool/","WithDecryption":true}', None, 'eu-west-1', 'ssm',
     '20261215T115500Z'),
    ('ssm-with-token-and-port', 'POST', 'https://127.0.0.1:8443/',
     [('Content-Type', 'application/x-amz-json-1.1'),
      ('Host', '127.0.0.1:8443'),
      ('X-Amz-Date', '20261215T235959Z'),
      ('X-Amz-Security-Token', 'session/token+with=odd chars'),
      ('X-Amz-Target', 'AmazonSSM.GetParametersByPath')],
     b'{"NextToken":"abc==","Path":"/","WithDecryption":true}', None,
     'ap-southeast-2', 'ssm', '20261215T235959Z'),
]


def main():
    out = []
    for (name, method, url, headers, body, token, region, service,
         date) in VECTORS:
        canonical, sts, sig = botocore_signature(
            method, url, headers, body, EXAMPLE_KEY[0], EXAMPLE_KEY[1], token,
            region, service, date)
        out.append({'name': name, 'signature': sig,
                    'canonical_request': canonical})
    json.dump(out, sys.stdout, indent=1)
    print()


if __name__ == '__main__':
    main()
