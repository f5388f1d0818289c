#!/usr/bin/env python3
"""The HTTPS side of the settings-search tests: configuration files, good and bad, for the test
domains, on two loopback addresses of its own (port 443), each with a certificate from the tests'
authority.

Usage: autoconfig_server.py ADDRESS1 CERT1 KEY1 ADDRESS2 CERT2 KEY2 LOG SILENT

SILENT is an address where ports 995 and 110 take connections and never say a word.
"""
import http.server
import ssl
import sys
import threading

GOOD = """<?xml version="1.0" encoding="UTF-8"?>
<clientConfig version="1.1">
  <emailProvider id="{domain}">
    <domain>{domain}</domain>
    <displayName>Test mail</displayName>
    <incomingServer type="imap">
      <hostname>imap.{domain}</hostname>
      <port>993</port>
      <socketType>SSL</socketType>
      <username>%EMAILADDRESS%</username>
      <authentication>password-cleartext</authentication>
    </incomingServer>
    <incomingServer type="pop3">
      <hostname>{host}</hostname>
      <port>{port}</port>
      <socketType>{socket}</socketType>
      <username>{user}</username>
      <authentication>password-cleartext</authentication>
      <pop3>
        <leaveMessagesOnServer>true</leaveMessagesOnServer>
        <checkInterval minutes="{interval}"/>
      </pop3>
    </incomingServer>
  </emailProvider>
</clientConfig>
"""

NO_POP = """<?xml version="1.0"?>
<clientConfig version="1.1"><emailProvider id="ac-nopop.test">
  <incomingServer type="imap"><hostname>imap.ac-nopop.test</hostname><port>993</port>
  <socketType>SSL</socketType><username>%EMAILADDRESS%</username></incomingServer>
</emailProvider></clientConfig>
"""

MALFORMED = """<?xml version="1.0"?>
<clientConfig version="1.1"><emailProvider id="ac-malformed.test">
  <incomingServer type="pop3"><hostname>pop.tls.test</hostname><port>995</port>
  <socketType>SSL</socketType><username>%EMAILADDRESS%</username>
</emailProvider>
"""

CONFIG = "/mail/config-v1.1.xml"
WELL_KNOWN = "/.well-known/autoconfig/mail/config-v1.1.xml"
BIG = 5 * 1024 * 1024


def good(domain, host="pop.tls.test", port=995, socket="SSL", user="%EMAILLOCALPART%", interval=0):
    return GOOD.format(domain=domain, host=host, port=port, socket=socket, user=user, interval=interval)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        with open(LOG, "a") as f:
            f.write("%s %s\n" % (self.headers.get("Host", ""), self.path))

    def send(self, code, body=b"", headers=(), length=True):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def do_GET(self):
        host = self.headers.get("Host", "").split(":")[0]
        path = self.path.split("?")[0]
        if host == "autoconfig.ac-good.test" and path == CONFIG:
            # The address must come along, as mail clients send it.
            if "emailaddress=" not in self.path:
                return self.send(400)
            return self.send(200, good("ac-good.test", interval=10).encode(), [("Content-Type", "text/xml")])
        if host == "wk.test" and path == WELL_KNOWN:
            body = good("wk.test", host="mail.stls.test", port=110, socket="STARTTLS", user="%EMAILADDRESS%").encode()
            # Chunked, as many servers send it.
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            for i in range(0, len(body), 100):
                part = body[i:i + 100]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
            self.wfile.write(b"0\r\n\r\n")
            self.close_connection = True
            return
        if host == "autoconfig.ac-malformed.test" and path == CONFIG:
            return self.send(200, MALFORMED.encode())
        if host == "autoconfig.ac-nopop.test" and path == CONFIG:
            return self.send(200, NO_POP.encode())
        if host == "autoconfig.ac-huge.test" and path == CONFIG:
            body = good("ac-huge.test").encode()
            body = body.replace(b"<clientConfig", b"<!--" + b"x" * BIG + b"-->\n<clientConfig", 1)
            return self.send(200, body)
        if host == "autoconfig.ac-stream.test" and path == CONFIG:
            # No length: the file runs to the end of the connection, 5 MiB of it.
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                self.wfile.write(b"<clientConfig><!--")
                for _ in range(BIG // 65536):
                    self.wfile.write(b"y" * 65536)
                self.wfile.write(b"-->" + good("ac-stream.test").encode().split(b"?>", 1)[1] + b"</clientConfig>")
            except OSError:
                pass
            self.close_connection = True
            return
        if host == "autoconfig.ac-redirect.test" and path == CONFIG:
            return self.send(302, headers=[("Location", "https://config.elsewhere.test" + CONFIG)])
        if host == "autoconfig.ac-insecure.test" and path == CONFIG:
            return self.send(302, headers=[("Location", "http://config.elsewhere.test" + CONFIG)])
        if host == "config.elsewhere.test" and path == CONFIG:
            return self.send(200, good("elsewhere.test", user="%EMAILADDRESS%").encode())
        return self.send(404)


def serve(address, cert, key):
    server = http.server.ThreadingHTTPServer((address, 443), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.serve_forever()


def silent(address, port):
    import socket
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(16)
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)  # kept open, never answered


if __name__ == "__main__":
    LOG = sys.argv[7]
    threads = [threading.Thread(target=serve, args=tuple(sys.argv[1:4]), daemon=True),
               threading.Thread(target=serve, args=tuple(sys.argv[4:7]), daemon=True),
               threading.Thread(target=silent, args=(sys.argv[8], 995), daemon=True),
               threading.Thread(target=silent, args=(sys.argv[8], 110), daemon=True)]
    for t in threads:
        t.start()
    print("ready", flush=True)
    for t in threads:
        t.join()
