#!/usr/bin/env python3
"""The remote-control socket from outside (run under tests/run-isolated with a first instance
running, "dde_log" = 1): a 200-character execute is read as its first 131; another topic answers
0; 'W' answers the service and topic; poke and request answer 0; an oversized frame, an unknown
type and a frame before 'C' close the connection; the socket and its folder are private.

  wire_test.py
"""
import os
import stat
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dde_wire  # noqa: E402


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def log_lines():
    path = os.path.join(os.environ["QUILLORA_HOME"], "dde.log")
    with open(path, encoding="latin-1") as f:
        return f.read().splitlines()


dde_wire.wait_for_server()
folder = os.path.dirname(dde_wire.socket_path())
if stat.S_IMODE(os.stat(folder).st_mode) != 0o700:
    fail(f"the socket's folder is {oct(os.stat(folder).st_mode)}")

c = dde_wire.Conversation()
long_text = "[TEST]" + "x" * 194
if c.execute(long_text) != 0:
    fail("a 200-character text was not read as its first 131 (answered as [TEST]x...)")
last = log_lines()[-1].split("\t", 1)
if len(last) != 2 or last[1] != long_text[:131]:
    fail(f"the logged text is {len(last[-1])} characters, not the first 131: {last!r}")
if not last[0].lstrip("-").isdigit():
    fail(f"the log line does not start with the tick count: {last!r}")
mode = stat.S_IMODE(os.stat(os.path.join(os.environ["QUILLORA_HOME"], "dde.log")).st_mode)
if mode != 0o600:
    fail(f"dde.log has mode {oct(mode)}")

c.send(b"W", b"")
kind, payload = c.reply()
if (kind, payload) != (b"L", b"VELA\0VOCR\0\0"):
    fail(f"which-topics answered {kind!r} {payload!r}")
c.send(b"W", b"OTHER")
if c.reply() != (b"L", b""):
    fail("which-topics listed a topic for another topic")
for kind, payload in ((b"P", b"item\0data"), (b"R", b"item")):
    c.send(kind, payload)
    if c.reply() != (b"A", struct.pack("<I", 0)):
        fail(f"{kind!r} did not answer 0")
if c.execute("[TEST]") != 0x8000:
    fail("[TEST] after the other transactions")
c.close()

other = dde_wire.Conversation(topic=b"OTHER")
if other.execute("[TEST]") != 0:
    fail("an execute on another topic did not answer 0")
other.close()

cases = [
    ("an oversized frame", True, struct.pack("<I", 65537) + b"X"),
    ("an unknown type", True, dde_wire.frame(b"Q", b"")),
    ("an execute before connect", False, dde_wire.frame(b"X", b"[ENDAPPLICATION]\0")),
    ("a zero length", True, struct.pack("<I", 0)),
]
for what, connect, data in cases:
    c = dde_wire.Conversation(connect=connect)
    c.send_raw(data)
    if not c.closed_by_server():
        fail(f"{what} did not close the connection")
    c.close()

dde_wire.wait_for_server(10)  # the program is still there and serving
print("wire: ok")
