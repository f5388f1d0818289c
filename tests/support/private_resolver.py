#!/usr/bin/env python3
"""Runs a program whose host name lookups go to a DNS server of this script's own that answers
every question with "no such name" (NXDOMAIN), so a lookup never reaches the machine's resolver
or the network:

    private_resolver.py QUERIES PROGRAM [ARGUMENTS...]

The program runs in a user, network and mount namespace of its own (unshare): its network is a
loopback of its own, where the server listens on 127.0.0.1:53, and /etc/resolv.conf,
/etc/nsswitch.conf and /etc/hosts are replaced there by files that name only that server. Every
name asked is written to the file QUERIES, one a line. Unix sockets in the file system (the
program's single-instance socket) stay reachable from outside. SIGTERM, SIGINT and SIGHUP are
passed on to the program; the script exits with the program's code.
"""

import fcntl
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading

INSIDE = "TARVEX_PRIVATE_RESOLVER_INSIDE"


def loopback_up():
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH", b"lo", 0)
        flags = struct.unpack("16sH", fcntl.ioctl(s, siocgifflags, request)[:18])[1]
        fcntl.ioctl(s, siocsifflags, struct.pack("16sH", b"lo", flags | iff_up))


def question_name(packet):
    labels, at = [], 12
    while at < len(packet) and packet[at] != 0:
        length = packet[at]
        labels.append(packet[at + 1:at + 1 + length].decode("ascii", "replace"))
        at += 1 + length
    return ".".join(labels), at + 5  # the name's end, its type and class


def serve(server, queries):
    while True:
        packet, peer = server.recvfrom(4096)
        if len(packet) < 12:
            continue
        name, end = question_name(packet)
        with open(queries, "a") as out:
            out.write(name + "\n")
        # The query's id and question; QR, its opcode and RD kept, RA set, RCODE 3 (NXDOMAIN).
        flags = 0x8000 | (packet[2] << 8 & 0x7900) | 0x0080 | 3
        reply = packet[:2] + struct.pack(">HHHHH", flags, 1, 0, 0, 0) + packet[12:end]
        server.sendto(reply, peer)


def inside(queries, command):
    loopback_up()
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 53))
    threading.Thread(target=serve, args=(server, queries), daemon=True).start()
    files = tempfile.mkdtemp(prefix="tarvex-resolver-")
    for name, text in (("resolv.conf", "nameserver 127.0.0.1\noptions attempts:1 timeout:5\n"),
                       ("nsswitch.conf", "hosts: files dns\n"),
                       ("hosts", "127.0.0.1 localhost\n::1 localhost\n")):
        path = os.path.join(files, name)
        with open(path, "w") as out:
            out.write(text)
        subprocess.run(["mount", "--bind", path, "/etc/" + name], check=True)
    del os.environ[INSIDE]
    program = subprocess.Popen(command)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, lambda received, frame: program.send_signal(received))
    code = program.wait()
    return code if code >= 0 else 128 - code


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    queries, command = sys.argv[1], sys.argv[2:]
    if os.environ.get(INSIDE) != "1":
        os.environ[INSIDE] = "1"
        # Exec'd, not started: the pid the caller holds becomes the script inside.
        os.execvp("unshare", ["unshare", "--user", "--map-root-user", "--net", "--mount",
                              sys.executable, os.path.abspath(__file__)] + sys.argv[1:])
    return inside(queries, command)


if __name__ == "__main__":
    sys.exit(main())
