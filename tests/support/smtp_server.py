#!/usr/bin/env python3
"""A real SMTP server on loopback for the reminder e-mail tests.

    smtp_server.py --log FILE [--starttls CERT KEY | --tls CERT KEY]
                   [--auth USER:PASS] [--port PORT]

Picks a free port and prints "READY <port>" once it listens. Every message
received is appended to FILE as one JSON line: the client's port (one per
connection), the envelope sender and recipients, and the message text.
With --starttls it offers STARTTLS, with --tls it speaks TLS from the first
byte; with --auth it requires a login with that user and password. --port
listens on that port instead of a free one. Runs until killed.
"""
import argparse
import json
import warnings
import signal
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

# Login without TLS is what the tests of a plain server want.
warnings.filterwarnings("ignore", message="Requiring AUTH while not requiring TLS")
parser = argparse.ArgumentParser()
parser.add_argument("--log", required=True)
parser.add_argument("--starttls", nargs=2, metavar=("CERT", "KEY"))
parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
parser.add_argument("--auth")
parser.add_argument("--port", type=int)
args = parser.parse_args()


class Recorder:
    async def handle_DATA(self, server, session, envelope):
        record = {
            "client_port": session.peer[1],
            # STARTTLS sets session.ssl; implicit TLS shows on the transport.
            "tls": session.ssl is not None
            or server.transport.get_extra_info("ssl_object") is not None,
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "content": envelope.original_content.decode("utf-8", "replace"),
        }
        with open(args.log, "a", encoding="utf-8") as log:
            log.write(json.dumps(record) + "\n")
        return "250 Message accepted"


def check_login(server, session, envelope, mechanism, auth_data):
    if not isinstance(auth_data, LoginPassword):
        return AuthResult(success=False, handled=False)
    user, password = args.auth.split(":", 1)
    # handled=False: aiosmtpd answers 535 itself on failure.
    return AuthResult(success=auth_data.login.decode() == user
                      and auth_data.password.decode() == password, handled=False)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


options = {}
if args.starttls:
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.starttls[0], args.starttls[1])
    options.update(tls_context=context)
if args.tls:
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.tls[0], args.tls[1])
    options.update(ssl_context=context)
if args.auth:
    options.update(authenticator=check_login, auth_required=True, auth_require_tls=False)

port = args.port or free_port()
controller = Controller(Recorder(), hostname="127.0.0.1", port=port, **options)
controller.start()
print("READY %d" % port, flush=True)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
try:
    signal.pause()
finally:
    controller.stop()
