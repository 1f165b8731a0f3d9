#!/usr/bin/env python3
"""Draws the demo textbook's pictures (simple diagrams) as PNG files.

Standard library only; run it again after changing a drawing and commit the
PNG files it writes into samples/demo/images/.
"""
import os
import struct
import zlib

# A 5x7 font for the few characters the diagrams label.
FONT = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "=": ["00000", "00000", "11111", "00000", "11111", "00000", "00000"],
    "?": ["01110", "10001", "00001", "00010", "00100", "00000", "00100"],
    " ": ["00000"] * 7,
}

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
BLUE = (60, 90, 170)
LIGHT = (200, 215, 245)
GREEN = (190, 230, 190)
YELLOW = (250, 235, 160)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = bytearray(WHITE * (w * h))

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = (y * self.w + x) * 3
            self.px[i:i + 3] = bytes(c)

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def line(self, x0, y0, x1, y1, c, width=2):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            x = x0 + (x1 - x0) * i // n
            y = y0 + (y1 - y0) * i // n
            self.fill(x, y, x + width - 1, y + width - 1, c)

    def box(self, x0, y0, x1, y1, fill, border=BLUE):
        self.fill(x0, y0, x1, y1, fill)
        for a, b, c, d in ((x0, y0, x1, y0), (x0, y1, x1, y1), (x0, y0, x0, y1), (x1, y0, x1, y1)):
            self.line(a, b, c, d, border)

    def diamond(self, cx, cy, rx, ry, fill):
        for dy in range(-ry, ry + 1):
            half = rx * (ry - abs(dy)) // ry
            self.fill(cx - half, cy + dy, cx + half, cy + dy, fill)
        pts = [(cx, cy - ry), (cx + rx, cy), (cx, cy + ry), (cx - rx, cy), (cx, cy - ry)]
        for (a, b), (c, d) in zip(pts, pts[1:]):
            self.line(a, b, c, d, BLUE)

    def arrow_down(self, x, y0, y1):
        self.line(x, y0, x, y1, BLACK)
        for i in range(7):
            self.fill(x - 6 + i, y1 - 7 + i, x + 7 - i, y1 - 7 + i, BLACK)

    def arrow_right(self, x0, x1, y):
        self.line(x0, y, x1, y, BLACK)
        for i in range(7):
            self.fill(x1 - 7 + i, y - 6 + i, x1 - 7 + i, y + 7 - i, BLACK)

    def arrow_left(self, x0, x1, y):
        self.line(x1, y, x0, y, BLACK)
        for i in range(7):
            self.fill(x0 + 7 - i, y - 6 + i, x0 + 7 - i, y + 7 - i, BLACK)

    def text(self, x, y, s, scale=2, c=BLACK):
        for ch in s:
            for row, bits in enumerate(FONT[ch]):
                for col, bit in enumerate(bits):
                    if bit == "1":
                        self.fill(x + col * scale, y + row * scale,
                                  x + col * scale + scale - 1, y + row * scale + scale - 1, c)
            x += 6 * scale

    def text_centred(self, cx, cy, s, scale=2):
        self.text(cx - (len(s) * 6 * scale - scale) // 2, cy - 7 * scale // 2, s, scale)

    def png(self):
        raw = b"".join(b"\0" + bytes(self.px[y * self.w * 3:(y + 1) * self.w * 3])
                       for y in range(self.h))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        return (b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def byte_picture():
    c = Canvas(420, 90)
    for i, bit in enumerate("01000001"):
        x = 10 + i * 50
        c.box(x, 20, x + 44, 70, LIGHT if bit == "1" else WHITE)
        c.text_centred(x + 22, 45, bit, 3)
    return c


def computer_picture():
    c = Canvas(460, 250)
    c.box(170, 20, 290, 80, YELLOW)
    c.text_centred(230, 50, "CPU")
    c.box(170, 160, 290, 220, GREEN)
    c.text_centred(230, 190, "RAM")
    c.box(10, 90, 130, 150, LIGHT)
    c.text_centred(70, 120, "INPUT")
    c.box(330, 90, 450, 150, LIGHT)
    c.text_centred(390, 120, "OUTPUT")
    c.arrow_down(230, 80, 160)
    c.arrow_right(130, 228, 120)
    c.arrow_right(232, 330, 120)
    return c


def algorithm_picture():
    c = Canvas(300, 360)
    c.box(100, 10, 200, 50, GREEN)
    c.text_centred(150, 30, "START")
    c.arrow_down(150, 50, 80)
    c.box(80, 80, 220, 130, LIGHT)
    c.text_centred(150, 105, "INPUT A")
    c.arrow_down(150, 130, 160)
    c.diamond(150, 200, 80, 40, YELLOW)
    c.text_centred(150, 200, "A=0?")
    c.arrow_down(150, 240, 270)
    c.box(80, 270, 220, 310, GREEN)
    c.text_centred(150, 290, "END")
    c.line(230, 200, 280, 200, BLACK)
    c.text(240, 180, "N", 2)
    c.text(160, 245, "Y", 2)
    c.line(280, 200, 280, 105, BLACK)
    c.arrow_left(220, 280, 105)
    return c


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo", "images")
    os.makedirs(out, exist_ok=True)
    for name, draw in (("byte.png", byte_picture), ("computer.png", computer_picture),
                       ("algorithm.png", algorithm_picture)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(draw().png())


if __name__ == "__main__":
    main()
