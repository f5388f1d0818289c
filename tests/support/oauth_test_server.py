#!/usr/bin/env python3
"""An OAuth 2.0 authorization server of the tests' own, on 127.0.0.1 (python3 standard library only).

    oauth_test_server.py --port-file F --user USER [--expires-in SECONDS] [--rotate]
                         [--client-id ID] [--client-secret SECRET]

Binds 127.0.0.1 on a free port and writes the port to F (written whole, then renamed into place).
The user consents at once: GET /authorize answers with a redirect to the program's loopback
listener carrying a code and the state. PKCE with S256 is required and checked at the token
endpoint. Endpoints:

  GET  /authorize     response_type=code, client_id, redirect_uri (http to a loopback address),
                      state, code_challenge, code_challenge_method=S256; 302 to
                      redirect_uri?code=..&state=.. (or ?error=access_denied&state=.. after
                      POST /test/deny); 400 with a text when anything is missing or wrong
  POST /token         grant_type=authorization_code (code, redirect_uri, client_id, code_verifier)
                      or grant_type=refresh_token (refresh_token, client_id) ->
                      {"access_token","token_type":"Bearer","expires_in","refresh_token"}; a
                      refresh answers a new refresh token only with --rotate (the old one then
                      stops working). Errors as RFC 6749 5.2: 400 {"error":..,"error_description":..}
  POST /introspect    token=.. -> {"active":true,"username":USER,"email":USER,...} or {"active":false}
  POST /test/revoke   every refresh and access token stops working (only=access: every access
                      token, the refresh tokens still work)
  POST /test/mint     -> {"access_token":..,"token_type":"Bearer","expires_in":..} without a sign-in
  POST /test/deny     the next /authorize answers the listener with error=access_denied
  POST /test/fault    kind=status500 | status503 | stall | huge | notjson | close [times=N]: the
                      next N (default 1) POST /token misbehave that way (stall: no answer for
                      60 seconds; close: the connection closed without an answer)
  GET  /test/issued   every access and refresh token handed out, oldest first (a JSON list)
  GET  /test/log      the requests received, oldest first, as a JSON list of objects:
                      path, method, grant_type, ok, error, and for /authorize scope, login_hint,
                      redirect_uri

Access tokens expire after --expires-in seconds (default 3600). Ends on SIGTERM or SIGINT, and
when the process that started it ends.
"""

import argparse
import base64
import hashlib
import http.server
import ipaddress
import json
import os
import re
import secrets
import signal
import socketserver
import sys
import threading
import time
import urllib.parse

ACCESS_TOKEN_BYTES = 600
CODE_LIFETIME = 120  # seconds an authorization code may wait for its exchange
VERIFIER = re.compile(r"^[A-Za-z0-9\-._~]{43,128}$")
MAX_BODY = 64 * 1024


class State:
    def __init__(self, args):
        self.user = args.user
        self.expires_in = args.expires_in
        self.rotate = args.rotate
        self.client_id = args.client_id
        self.client_secret = args.client_secret
        self.lock = threading.RLock()
        self.codes = {}          # code -> dict(client_id, redirect_uri, challenge, scope, issued)
        self.refresh = set()     # refresh tokens that work
        self.access = {}         # access token -> expiry (time.time())
        self.log = []
        self.issued = []         # every access and refresh token handed out, oldest first
        self.deny_next = False
        self.fault = None
        self.fault_times = 0

    def new_access(self):
        # As long as the big issuers' tokens (well over 255 octets), so that a login has to send
        # it on a line of its own.
        token = "at-" + secrets.token_urlsafe(ACCESS_TOKEN_BYTES)
        self.access[token] = time.time() + self.expires_in
        self.issued.append(token)
        return token

    def new_refresh(self):
        token = "rt-" + secrets.token_urlsafe(24)
        self.refresh.add(token)
        self.issued.append(token)
        return token


def loopback_redirect(uri):
    """Whether uri is http to a loopback address with a port, as a native program's listener is."""
    try:
        parts = urllib.parse.urlsplit(uri)
        if parts.scheme != "http" or parts.port is None or parts.fragment:
            return False
        return ipaddress.ip_address(parts.hostname).is_loopback
    except ValueError:
        return False


def s256(verifier):
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


def with_query(uri, params):
    parts = urllib.parse.urlsplit(uri)
    query = parts.query + ("&" if parts.query else "") + urllib.parse.urlencode(params)
    return urllib.parse.urlunsplit((parts.scheme, parts.netloc, parts.path, query, ""))


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "TestAuthorizationServer/1"
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass  # the tests read /test/log

    @property
    def state(self):
        return self.server.state

    def record(self, **entry):
        entry.setdefault("path", urllib.parse.urlsplit(self.path).path)
        entry.setdefault("method", self.command)
        with self.state.lock:
            self.state.log.append(entry)

    def send(self, status, body, content_type="application/json", headers=()):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode("utf-8")
        elif isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def form(self):
        length = self.headers.get("Content-Length")
        try:
            length = int(length)
        except (TypeError, ValueError):
            return None
        if length < 0 or length > MAX_BODY:
            return None
        raw = self.rfile.read(length).decode("utf-8", "replace")
        return {k: v[0] for k, v in urllib.parse.parse_qs(raw, keep_blank_values=True).items()}

    def oauth_error(self, error, description, status=400, **log):
        self.record(ok=False, error=error, **log)
        self.send(status, {"error": error, "error_description": description})

    # --- GET ---------------------------------------------------------------------------------

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        if parts.path == "/authorize":
            self.authorize(dict(urllib.parse.parse_qsl(parts.query, keep_blank_values=True)))
        elif parts.path == "/test/log":
            with self.state.lock:
                log = list(self.state.log)
            self.send(200, log)
        elif parts.path == "/test/issued":
            with self.state.lock:
                issued = list(self.state.issued)
            self.send(200, issued)
        else:
            self.record(ok=False, error="not_found")
            self.send(404, "not found\n", "text/plain")

    def authorize(self, q):
        st = self.state
        redirect = q.get("redirect_uri", "")
        entry = {"scope": q.get("scope"), "login_hint": q.get("login_hint"), "redirect_uri": redirect}

        def refuse(why):
            self.record(ok=False, error=why, **entry)
            self.send(400, why + "\n", "text/plain")

        if q.get("response_type") != "code":
            return refuse("response_type must be code")
        if q.get("client_id") != st.client_id:
            return refuse("unknown client_id")
        if not loopback_redirect(redirect):
            return refuse("redirect_uri must be http to a loopback address with a port")
        if not q.get("state"):
            return refuse("state missing")
        if not q.get("code_challenge") or q.get("code_challenge_method") != "S256":
            return refuse("PKCE with code_challenge_method=S256 required")
        if not re.fullmatch(r"[A-Za-z0-9\-_]{43}", q["code_challenge"]):
            return refuse("code_challenge is not a base64url SHA-256")
        with st.lock:
            deny, st.deny_next = st.deny_next, False
            if not deny:
                code = "code-" + secrets.token_urlsafe(16)
                st.codes[code] = {"client_id": q["client_id"], "redirect_uri": redirect,
                                  "challenge": q["code_challenge"], "scope": q.get("scope"),
                                  "issued": time.time()}
        if deny:
            target = with_query(redirect, {"error": "access_denied",
                                           "error_description": "The user declined the request.",
                                           "state": q["state"]})
            self.record(ok=False, error="access_denied", **entry)
        else:
            target = with_query(redirect, {"code": code, "state": q["state"]})
            self.record(ok=True, **entry)
        self.send(302, "", "text/plain", headers=[("Location", target)])

    # --- POST --------------------------------------------------------------------------------

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        form = self.form()
        if form is None:
            self.record(ok=False, error="bad body")
            self.send(400, {"error": "invalid_request", "error_description": "a form body is required"})
            return
        if path == "/token":
            self.token(form)
        elif path == "/introspect":
            self.introspect(form)
        elif path == "/test/revoke":
            with self.state.lock:
                if form.get("only") != "access":
                    self.state.refresh.clear()
                self.state.access.clear()
            self.record(ok=True)
            self.send(200, {"revoked": True})
        elif path == "/test/mint":
            with self.state.lock:
                token = self.state.new_access()
            self.record(ok=True)
            self.send(200, {"access_token": token, "token_type": "Bearer", "expires_in": self.state.expires_in})
        elif path == "/test/deny":
            with self.state.lock:
                self.state.deny_next = True
            self.record(ok=True)
            self.send(200, {"deny": True})
        elif path == "/test/fault":
            kind = form.get("kind", "")
            if kind not in ("status500", "status503", "stall", "huge", "notjson", "close"):
                self.record(ok=False, error="unknown fault")
                self.send(400, {"error": "invalid_request", "error_description": "unknown fault"})
                return
            try:
                times = int(form.get("times", "1"))
            except ValueError:
                times = 0
            if times < 1:
                self.record(ok=False, error="bad times")
                self.send(400, {"error": "invalid_request", "error_description": "times must be a positive number"})
                return
            with self.state.lock:
                self.state.fault, self.state.fault_times = kind, times
            self.record(ok=True, fault=kind)
            self.send(200, {"fault": kind})
        else:
            self.record(ok=False, error="not_found")
            self.send(404, "not found\n", "text/plain")

    def misbehave(self, fault):
        self.record(ok=False, error="fault:" + fault)
        if fault in ("status500", "status503"):
            code = int(fault[-3:])
            self.send(code, "<html><body>Service unavailable</body></html>", "text/html")
        elif fault == "stall":
            time.sleep(60)
            self.close_connection = True
        elif fault == "huge":
            # A reply far past what any token answer needs, sent as long as the client reads.
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(64 * 1024 * 1024))
            self.end_headers()
            chunk = b" " * 65536
            try:
                for _ in range(1024):
                    self.wfile.write(chunk)
            except OSError:
                pass
            self.close_connection = True
        elif fault == "notjson":
            self.send(200, "<html>this is no token</html>", "text/html")
        elif fault == "close":
            self.close_connection = True
            try:
                self.connection.shutdown(2)
            except OSError:
                pass

    def token(self, f):
        st = self.state
        with st.lock:
            fault = st.fault
            if fault:
                st.fault_times -= 1
                if st.fault_times <= 0:
                    st.fault = None
        if fault:
            return self.misbehave(fault)
        grant = f.get("grant_type")
        log = {"grant_type": grant}
        # The client authenticates by its id (a public client) and, when the server has one,
        # its secret, in the form or by HTTP basic authentication.
        client_id, secret = f.get("client_id"), f.get("client_secret")
        auth = self.headers.get("Authorization", "")
        if auth.startswith("Basic "):
            try:
                pair = base64.b64decode(auth[6:]).decode("utf-8")
                client_id, secret = [urllib.parse.unquote_plus(p) for p in pair.split(":", 1)]
            except (ValueError, UnicodeDecodeError):
                return self.oauth_error("invalid_client", "malformed basic authentication", 401, **log)
        if client_id != st.client_id or (st.client_secret is not None and secret != st.client_secret):
            return self.oauth_error("invalid_client", "client authentication failed", 401, **log)
        with st.lock:
            if grant == "authorization_code":
                code = st.codes.pop(f.get("code", ""), None)
                if code is None or time.time() - code["issued"] > CODE_LIFETIME:
                    return self.oauth_error("invalid_grant", "The authorization code is not valid.", **log)
                if code["client_id"] != client_id:
                    return self.oauth_error("invalid_grant", "The code was issued to another client.", **log)
                if f.get("redirect_uri") != code["redirect_uri"]:
                    return self.oauth_error("invalid_grant", "redirect_uri differs from the authorization request.", **log)
                verifier = f.get("code_verifier", "")
                if not VERIFIER.match(verifier):
                    return self.oauth_error("invalid_request", "code_verifier missing or malformed.", **log)
                if s256(verifier) != code["challenge"]:
                    return self.oauth_error("invalid_grant", "PKCE verification failed.", **log)
                refresh = st.new_refresh()
            elif grant == "refresh_token":
                old = f.get("refresh_token", "")
                if old not in st.refresh:
                    return self.oauth_error("invalid_grant", "The refresh token has been revoked or has expired.", **log)
                refresh = None
                if st.rotate:
                    st.refresh.discard(old)
                    refresh = st.new_refresh()
            else:
                return self.oauth_error("unsupported_grant_type", "grant_type is not supported.", **log)
            access = st.new_access()
        answer = {"access_token": access, "token_type": "Bearer", "expires_in": st.expires_in}
        if refresh:
            answer["refresh_token"] = refresh
        self.record(ok=True, **log)
        self.send(200, answer)

    def introspect(self, f):
        st = self.state
        token = f.get("token", "")
        with st.lock:
            expiry = st.access.get(token)
            active = expiry is not None and expiry > time.time()
        self.record(ok=active)
        if not active:
            self.send(200, {"active": False})
            return
        self.send(200, {"active": True, "username": st.user, "email": st.user, "sub": st.user,
                        "client_id": st.client_id, "token_type": "Bearer", "exp": int(expiry)})


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description="An OAuth 2.0 authorization server for the tests, on 127.0.0.1.")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--expires-in", type=int, default=3600)
    parser.add_argument("--rotate", action="store_true", help="a refresh answers a new refresh token")
    parser.add_argument("--client-id", default="tarvex-test")
    parser.add_argument("--client-secret", default=None, help="required at the token endpoint when given")
    args = parser.parse_args()
    if args.expires_in < 1:
        parser.error("--expires-in must be at least 1")

    server = Server(("127.0.0.1", 0), Handler)
    server.state = State(args)
    port = server.server_address[1]
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write("%d\n" % port)
    os.replace(temporary, args.port_file)

    def stop(*_):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    # A test that crashed never stops its server: the server stops once its parent is gone.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.5)
        stop()

    threading.Thread(target=watch_parent, daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
