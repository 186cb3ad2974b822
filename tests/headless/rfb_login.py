#!/usr/bin/env python3
"""Logs in to a VNC server as a viewer does (RFB 3.8, VNC authentication), prints the size
and name of the desktop it serves and then, when asked, acts on it as a viewer's user does.
The password is read from standard input, so it never shows in a process list.
Exit status: 0 logged in, 1 refused, 2 protocol error.

    rfb_login.py [--websocket] PORT [ACTION...] <password-file
    --websocket: through websockify's WebSocket on PORT, the way noVNC in a browser connects
    ACTION: point:X,Y  drag:X1,Y1,X2,Y2 (left button)  key:KEYSYM[+KEYSYM...] (hex, as X
    names keys: ffbe F1, ff0d Return, ff1b Escape, ffe3+73 Ctrl+S)
"""
import base64
import hashlib
import os
import socket
import struct
import sys
import time

# DES (FIPS 46-3), enough to answer the server's challenge: one key, ECB, encryption only.
_PC1 = [57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18, 10, 2, 59, 51, 43, 35, 27, 19, 11, 3,
        60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37,
        29, 21, 13, 5, 28, 20, 12, 4]
_PC2 = [14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10, 23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
        41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32]
_SHIFTS = [1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1]
_IP = [58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4, 62, 54, 46, 38, 30, 22, 14, 6,
       64, 56, 48, 40, 32, 24, 16, 8, 57, 49, 41, 33, 25, 17, 9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
       61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7]
_FP = [40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31, 38, 6, 46, 14, 54, 22, 62, 30,
       37, 5, 45, 13, 53, 21, 61, 29, 36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
       34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9, 49, 17, 57, 25]
_E = [32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
      16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1]
_P = [16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
      2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25]
_S = [
    [14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13],
    [15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9],
    [10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12],
    [7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14],
    [2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3],
    [12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13],
    [4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12],
    [13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11],
]


def _permute(value, table, width):
    """Bit i of the result (from the left) is bit table[i] of value (1-based from the left)."""
    out = 0
    for position in table:
        out = (out << 1) | ((value >> (width - position)) & 1)
    return out


def _subkeys(key):
    cd = _permute(int.from_bytes(key, "big"), _PC1, 64)
    c, d = cd >> 28, cd & 0xFFFFFFF
    keys = []
    for shift in _SHIFTS:
        c = ((c << shift) | (c >> (28 - shift))) & 0xFFFFFFF
        d = ((d << shift) | (d >> (28 - shift))) & 0xFFFFFFF
        keys.append(_permute((c << 28) | d, _PC2, 56))
    return keys


def _feistel(half, subkey):
    x = _permute(half, _E, 32) ^ subkey
    out = 0
    for box in range(8):
        six = (x >> (42 - 6 * box)) & 0x3F
        row = ((six >> 4) & 2) | (six & 1)
        out = (out << 4) | _S[box][row * 16 + ((six >> 1) & 0xF)]
    return _permute(out, _P, 32)


def des_encrypt_block(key, block):
    bits = _permute(int.from_bytes(block, "big"), _IP, 64)
    left, right = bits >> 32, bits & 0xFFFFFFFF
    for subkey in _subkeys(key):
        left, right = right, left ^ _feistel(right, subkey)
    return _permute((right << 32) | left, _FP, 64).to_bytes(8, "big")


def vnc_response(password, challenge):
    """VNC authentication: the challenge under DES, keyed by the password's first 8 bytes
    (NUL-padded) with the bits of every byte reversed."""
    key = bytes(int(f"{b:08b}"[::-1], 2) for b in password.encode("latin-1")[:8].ljust(8, b"\0"))
    return des_encrypt_block(key, challenge[:8]) + des_encrypt_block(key, challenge[8:16])


def _read(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("the server closed the connection")
        data += chunk
    return data


def _pointer(sock, x, y, buttons=0):
    sock.sendall(struct.pack(">BBHH", 5, buttons, x, y))  # PointerEvent
    time.sleep(0.08)  # a hand's pace: the overlay ignores moves closer than 60 ms apart


def _act(sock, action):
    kind, _, args = action.partition(":")
    if kind == "point":
        _pointer(sock, *map(int, args.split(",")))
    elif kind == "drag":
        x1, y1, x2, y2 = map(int, args.split(","))
        _pointer(sock, x1, y1)
        steps = 8
        for i in range(steps + 1):
            _pointer(sock, x1 + (x2 - x1) * i // steps, y1 + (y2 - y1) * i // steps, 1)
        _pointer(sock, x2, y2)
    elif kind == "key":  # modifiers first: key:ffe3+73 is Ctrl+S
        keys = [int(k, 16) for k in args.split("+")]
        for down, order in ((1, keys), (0, keys[::-1])):
            for keysym in order:
                sock.sendall(struct.pack(">BBHI", 4, down, 0, keysym))  # KeyEvent
    else:
        raise ValueError(f"unknown action {action!r}")


class WebSocketStream:
    """The RFB byte stream inside a WebSocket (RFC 6455) as noVNC opens it: GET /websockify
    with the "binary" subprotocol; client frames masked, server frames not."""

    def __init__(self, host, port):
        self._sock = socket.create_connection((host, port), timeout=10)
        key = base64.b64encode(os.urandom(16)).decode()
        self._sock.sendall((f"GET /websockify HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                            f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                            "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: binary\r\n\r\n").encode())
        reply = b""
        while b"\r\n\r\n" not in reply:
            chunk = self._sock.recv(4096)
            if not chunk:
                raise ConnectionError("the web server closed the connection")
            reply += chunk
        head, self._pending = reply.split(b"\r\n\r\n", 1)
        accept = base64.b64encode(hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
        if not head.startswith(b"HTTP/1.1 101") or accept not in head:
            raise ValueError(f"no WebSocket upgrade: {head[:80]!r}")
        self._data = b""

    def sendall(self, payload):
        mask = os.urandom(4)
        header = bytes([0x82])  # final frame, binary
        if len(payload) < 126:
            header += bytes([0x80 | len(payload)])
        else:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
        self._sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _raw(self, n):
        while len(self._pending) < n:
            chunk = self._sock.recv(65536)
            if not chunk:
                raise ConnectionError("the web server closed the connection")
            self._pending += chunk
        out, self._pending = self._pending[:n], self._pending[n:]
        return out

    def recv(self, n):
        while not self._data:
            first, second = self._raw(2)
            length = second & 0x7F
            if length == 126:
                (length,) = struct.unpack(">H", self._raw(2))
            elif length == 127:
                (length,) = struct.unpack(">Q", self._raw(8))
            payload = self._raw(length)
            opcode = first & 0x0F
            if opcode == 0x8:
                return b""  # closed
            if opcode in (0x0, 0x2):
                self._data = payload
        out, self._data = self._data[:n], self._data[n:]
        return out

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self._sock.close()


def login(host, port, password, actions=(), websocket=False):
    """Returns (width, height, name) once logged in and the actions are sent, None when the
    password is refused."""
    stream = WebSocketStream(host, port) if websocket else socket.create_connection((host, port), timeout=10)
    with stream as sock:
        version = _read(sock, 12)
        if not version.startswith(b"RFB 003."):
            raise ValueError(f"not an RFB server: {version!r}")
        sock.sendall(b"RFB 003.008\n")
        count = _read(sock, 1)[0]
        if count == 0:
            raise ValueError("the server refused the connection")
        types = _read(sock, count)
        if 2 not in types:
            raise ValueError(f"no VNC authentication offered, only {list(types)}")
        sock.sendall(bytes([2]))
        sock.sendall(vnc_response(password, _read(sock, 16)))
        (result,) = struct.unpack(">I", _read(sock, 4))
        if result != 0:
            return None
        sock.sendall(bytes([1]))  # ClientInit: shared
        width, height = struct.unpack(">HH", _read(sock, 4))
        _read(sock, 16)  # pixel format
        (name_length,) = struct.unpack(">I", _read(sock, 4))
        name = _read(sock, name_length).decode("utf-8", "replace")
        for action in actions:
            _act(sock, action)
        if actions:
            time.sleep(0.5)  # let the server take the events before the connection closes
        return width, height, name


def main():
    args = sys.argv[1:]
    websocket = args[0] == "--websocket"
    if websocket:
        args = args[1:]
    try:
        desktop = login("127.0.0.1", int(args[0]), sys.stdin.readline().rstrip("\n"), args[1:], websocket)
    except (OSError, ValueError) as error:
        print(f"RFB error: {error}", file=sys.stderr)
        return 2
    if desktop is None:
        print("refused")
        return 1
    print("logged in: %dx%d %s" % desktop)
    return 0


if __name__ == "__main__":
    sys.exit(main())
