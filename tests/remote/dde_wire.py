"""A client of quillora's remote-control socket for the tests, packing its frames with struct.

A frame is a 32-bit little-endian length L (type byte and payload), the type byte, and L - 1
payload bytes; the server answers 'A' with a 32-bit little-endian value, or 'L' with a list.
"""
import os
import socket
import struct
import time


def socket_path(service="VELA"):
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], "quillora", f"dde-{service}.sock")


def frame(kind, payload=b""):
    return struct.pack("<I", len(payload) + 1) + kind + payload


class Conversation:
    def __init__(self, topic=b"VOCR", timeout=60.0, connect=True):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        self.sock.connect(socket_path())
        if connect:
            self.send(b"C", topic)
            kind, value = self.reply()
            assert kind == b"A" and struct.unpack("<I", value)[0] == 1, (kind, value)

    def send(self, kind, payload=b""):
        self.sock.sendall(frame(kind, payload))

    def send_raw(self, data):
        self.sock.sendall(data)

    def _read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("closed by the server")
            data += chunk
        return data

    def reply(self):
        (length,) = struct.unpack("<I", self._read(4))
        body = self._read(length)
        return body[:1], body[1:]

    def execute(self, text):
        self.send(b"X", text.encode() + b"\0")
        kind, value = self.reply()
        assert kind == b"A", kind
        return struct.unpack("<I", value)[0]

    def closed_by_server(self, wait=10.0):
        """True when the server closes the connection (EOF or reset) within wait seconds."""
        self.sock.settimeout(wait)
        try:
            return self.sock.recv(1) == b""
        except (ConnectionResetError, BrokenPipeError):
            return True
        except socket.timeout:
            return False

    def close(self):
        self.sock.close()


def wait_for_server(timeout=120.0):
    end = time.time() + timeout
    while time.time() < end:
        try:
            c = Conversation()
            ok = c.execute("[TEST]") == 0x8000
            c.close()
            if ok:
                return
        except (OSError, ConnectionError, AssertionError):
            pass
        time.sleep(0.1)
    raise SystemExit("FAIL: no server answered")
