#!/usr/bin/python3
"""A CalDAV server's bad days, for the sync tests: an HTTP proxy in front of
a real server that passes requests on, unless the control file says to fail
them.

  fault_proxy.py UPSTREAM_URL CONTROL_FILE

Prints "READY <port>" once it listens on 127.0.0.1. Before each request it
reads CONTROL_FILE (JSON; missing or empty: pass everything on):

  {"fault": "status", "status": 503, "method": "PUT", "skip": 0, "times": 1,
   "headers": {"Retry-After": "120"}}
      answers `status` to the requests of `method` (any when left out), after
      letting `skip` of them through, `times` times (always when left out)
  {"fault": "garbage", ...}    a 207 whose body is no XML
  {"fault": "truncate", ...}   the real answer, cut off half-way
  {"fault": "stall", ...}      reads the request and never answers
  {"fault": "cut", ...}        closes the connection without an answer
  {"fault": "digest"}          asks for Digest authentication (user ann,
                               password secret) and passes on with Basic
  {"fault": "no-sync-report"}  refuses the sync-collection report as a
                               server without it does
The proxy counts the requests of each method in CONTROL_FILE.count (JSON).
"""
import base64
import hashlib
import http.client
import http.server
import json
import os
import socketserver
import sys
import threading
import time
import urllib.parse

UPSTREAM = urllib.parse.urlsplit(sys.argv[1])
CONTROL = sys.argv[2]
LOCK = threading.Lock()
COUNTS = {}
MATCHED = {"n": 0}
REALM = "Quillmate tests"
NONCE = base64.b64encode(os.urandom(12)).decode()


def control():
    try:
        with open(CONTROL, encoding="utf-8") as f:
            text = f.read().strip()
        return json.loads(text) if text else {}
    except FileNotFoundError:
        return {}


def digest_ok(header, method, path):
    if not header.startswith("Digest "):
        return False
    fields = {}
    for part in header[7:].split(","):
        key, _, value = part.strip().partition("=")
        fields[key] = value.strip('"')
    ha1 = hashlib.md5(f"ann:{REALM}:secret".encode()).hexdigest()
    ha2 = hashlib.md5(f"{method}:{fields.get('uri', '')}".encode()).hexdigest()
    if fields.get("qop"):
        wanted = f"{ha1}:{fields.get('nonce')}:{fields.get('nc')}:{fields.get('cnonce')}:" \
                 f"{fields['qop']}:{ha2}"
    else:
        wanted = f"{ha1}:{fields.get('nonce')}:{ha2}"
    return (fields.get("username") == "ann" and fields.get("nonce") == NONCE
            and fields.get("response") == hashlib.md5(wanted.encode()).hexdigest())


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=None):
        self.send_response(status)
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        rule = control()
        fault = rule.get("fault")
        with LOCK:
            COUNTS[self.command] = COUNTS.get(self.command, 0) + 1
            with open(CONTROL + ".count", "w", encoding="utf-8") as f:
                json.dump(COUNTS, f)
            applies = fault and rule.get("method", self.command) == self.command
            if applies and fault not in ("digest", "no-sync-report"):
                MATCHED["n"] += 1
                n = MATCHED["n"] - rule.get("skip", 0)
                applies = n >= 1 and ("times" not in rule or n <= rule["times"])
        if applies and fault == "status":
            self.answer(rule["status"], rule.get("body", "").encode(), rule.get("headers"))
            return
        if applies and fault == "garbage":
            self.answer(207, b"<d:multistatus xmlns:d='DAV:'><d:response><<<>>",
                        {"Content-Type": "application/xml"})
            return
        if applies and fault == "stall":
            time.sleep(rule.get("seconds", 30))
            self.close_connection = True
            return
        if applies and fault == "cut":
            self.close_connection = True
            self.connection.shutdown(2)
            return
        headers = {k: v for k, v in self.headers.items()
                   if k.lower() not in ("host", "authorization", "content-length")}
        if fault == "digest":
            if not digest_ok(self.headers.get("Authorization", ""), self.command, self.path):
                self.answer(401, b"", {"WWW-Authenticate":
                                       f'Digest realm="{REALM}", nonce="{NONCE}", qop="auth", '
                                       'algorithm=MD5'})
                return
            headers["Authorization"] = "Basic " + base64.b64encode(b"ann:secret").decode()
        elif "Authorization" in self.headers:
            headers["Authorization"] = self.headers["Authorization"]
        if fault == "no-sync-report" and self.command == "REPORT" and b"sync-collection" in body:
            self.answer(403, b'<?xml version="1.0"?><d:error xmlns:d="DAV:">'
                             b'<d:supported-report/></d:error>',
                        {"Content-Type": "application/xml"})
            return
        upstream = http.client.HTTPConnection(UPSTREAM.hostname, UPSTREAM.port, timeout=60)
        upstream.request(self.command, self.path, body=body, headers=headers)
        reply = upstream.getresponse()
        data = reply.read()
        # The upstream answer, whole or (truncate) cut off half-way with its
        # full length announced.
        self.send_response(reply.status)
        for key, value in reply.getheaders():
            if key.lower() not in ("content-length", "transfer-encoding", "connection"):
                self.send_header(key, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if applies and fault == "truncate":
            self.wfile.write(data[: len(data) // 2])
            self.close_connection = True
            self.connection.shutdown(2)
            return
        self.wfile.write(data)

    def __getattr__(self, name):
        if name.startswith("do_"):
            return self.handle_any
        raise AttributeError(name)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print("READY", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
