#!/usr/bin/env python3
"""Writes the page pictures the program draws itself (res/img, served under "/img/"): the stand-in picture of a
wireless node whose own picture is not available, the frequency-response envelope beside the CFC filter table,
and the device pictures of the Devices tab's header (devices/, by base-station model number, and one for each kind
of device without a picture of its own; ConfigImage in ConfigArea.js lists them).
Plain RGBA PNG written with zlib alone, so the script needs nothing beyond the standard library."""
import math
import os
import struct
import sys
import zlib

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..', 'res', 'img')


class Canvas:
    def __init__(self, width, height, color=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.pixels = [list(color) for _ in range(width * height)]

    def put(self, x, y, color):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = list(color)

    def rect(self, x0, y0, x1, y1, color, radius=0):
        for y in range(int(y0), int(y1)):
            for x in range(int(x0), int(x1)):
                # Corners outside the quarter circles stay as they are.
                cx = min(max(x, x0 + radius), x1 - 1 - radius)
                cy = min(max(y, y0 + radius), y1 - 1 - radius)
                if (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2:
                    self.put(x, y, color)

    def circle(self, x0, y0, r, color):
        for y in range(int(y0 - r), int(y0 + r) + 1):
            for x in range(int(x0 - r), int(x0 + r) + 1):
                if (x - x0) ** 2 + (y - y0) ** 2 <= r * r:
                    self.put(x, y, color)

    def line(self, x0, y0, x1, y1, color, width=1):
        steps = int(max(abs(x1 - x0), abs(y1 - y0), 1)) * 2
        half = (width - 1) / 2
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i / steps
            y = y0 + (y1 - y0) * i / steps
            for dy in range(-int(half), int(math.ceil(half)) + 1):
                for dx in range(-int(half), int(math.ceil(half)) + 1):
                    self.put(x + dx, y + dy, color)

    def dashed(self, x0, y0, x1, y1, color, dash=6):
        length = math.hypot(x1 - x0, y1 - y0)
        pieces = max(int(length // dash), 1)
        for i in range(0, pieces, 2):
            a, b = i / pieces, min((i + 1) / pieces, 1)
            self.line(x0 + (x1 - x0) * a, y0 + (y1 - y0) * a, x0 + (x1 - x0) * b, y0 + (y1 - y0) * b, color)

    def png(self):
        rows = b''.join(b'\0' + bytes(v for pixel in self.pixels[y * self.width:(y + 1) * self.width] for v in pixel)
                        for y in range(self.height))

        def chunk(kind, data):
            return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
        header = struct.pack('>IIBBBBB', self.width, self.height, 8, 6, 0, 0, 0)
        return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows, 9)) +
                chunk(b'IEND', b''))


def blank_node():
    """A node housing seen from the front: body, label plate, antenna and four connector sockets."""
    c = Canvas(160, 160)
    c.line(112, 14, 112, 52, (70, 70, 74, 255), width=5)
    c.circle(112, 12, 5, (70, 70, 74, 255))
    c.rect(20, 46, 140, 140, (120, 124, 130, 255), radius=12)
    c.rect(26, 52, 134, 134, (168, 172, 178, 255), radius=9)
    c.rect(40, 62, 120, 96, (236, 238, 240, 255), radius=4)
    for x in (48, 70, 92, 114):
        c.circle(x, 118, 7, (60, 62, 66, 255))
        c.circle(x, 118, 3, (150, 150, 150, 255))
    return c


def cfc_chart():
    """Gain against log frequency: the flat pass band, the upper and lower corridor and the roll-off past the
    corner, in units of the class's frequencies (F_H, F_N) that the table gives."""
    width, height = 320, 200
    c = Canvas(width, height, (255, 255, 255, 255))
    left, right, top, bottom = 30, width - 12, 14, height - 26
    axis = (60, 60, 60, 255)
    grid = (220, 220, 220, 255)
    # Decades from 0.1 F_H to 100 F_H; gain from +2 dB down to -40 dB.

    def fx(ratio):
        return left + (math.log10(ratio) + 1) / 3 * (right - left)

    def gy(db):
        return top + (2 - db) / 42 * (bottom - top)
    for decade in (0.1, 1, 10, 100):
        for step in range(1, 10):
            ratio = decade * step
            if ratio <= 100:
                c.line(fx(ratio), top, fx(ratio), bottom, grid)
    for db in (0, -10, -20, -30, -40):
        c.line(left, gy(db), right, gy(db), grid)
    c.line(left, top, left, bottom, axis, width=2)
    c.line(left, bottom, right, bottom, axis, width=2)
    upper = [(0.1, 0.5), (1.0, 0.5), (1.667, 0.5), (2.0, 0.5), (3.5, -4.0), (6.4, -24.0), (12.0, -40.0)]
    lower = [(0.1, -0.5), (1.0, -0.5), (1.667, -1.0), (2.0, -4.0)]
    roll = [(2.0, -9.0), (6.4, -40.0)]
    for points, color in ((upper, (200, 40, 40, 255)), (lower, (40, 90, 200, 255)), (roll, (40, 90, 200, 255))):
        for (f0, d0), (f1, d1) in zip(points, points[1:]):
            c.line(fx(f0), gy(d0), fx(f1), gy(d1), color, width=2)
    c.line(fx(2.0), gy(-4.0), fx(2.0), gy(-9.0), (40, 90, 200, 255), width=2)
    for ratio in (1.0, 1.667):
        c.dashed(fx(ratio), top, fx(ratio), bottom, (120, 120, 120, 255))
    return c


GREY, DARK, LIGHT, PLATE = (120, 124, 130, 255), (60, 62, 66, 255), (168, 172, 178, 255), (236, 238, 240, 255)


def antenna(c, x, top, bottom, width=4):
    c.line(x, top, x, bottom, DARK, width=width)
    c.circle(x, top, width, DARK)


def base_box(connector, long_antenna=False):
    """A small base station: housing, label plate, antenna and its host connector ('usb', 'serial' or 'analog')."""
    c = Canvas(120, 120)
    antenna(c, 88, 8 if long_antenna else 22, 48)
    c.rect(14, 44, 106, 104, GREY, radius=10)
    c.rect(19, 49, 101, 99, LIGHT, radius=7)
    c.rect(28, 56, 92, 78, PLATE, radius=3)
    c.circle(32, 90, 4, (40, 170, 80, 255))
    if connector == 'usb':
        c.rect(52, 104, 68, 114, DARK)
        c.rect(55, 106, 65, 110, LIGHT)
    elif connector == 'serial':
        c.rect(44, 104, 76, 114, DARK, radius=3)
        for x in range(50, 72, 5):
            c.circle(x, 109, 1.5, LIGHT)
    else:
        for x in (48, 60, 72):
            c.rect(x - 3, 104, x + 3, 116, (190, 150, 40, 255))
    return c


def base_mini():
    """The smallest base station: a stick with a USB plug and a stub antenna."""
    c = Canvas(120, 120)
    antenna(c, 84, 30, 52, width=3)
    c.rect(28, 50, 92, 86, GREY, radius=8)
    c.rect(32, 54, 88, 82, LIGHT, radius=6)
    c.rect(48, 86, 72, 100, (200, 200, 204, 255))
    c.rect(52, 90, 68, 94, DARK)
    return c


def base_board():
    """A base station on a stacking board: green board, header pins, radio module and antenna socket."""
    c = Canvas(120, 120)
    c.rect(10, 24, 110, 100, (30, 110, 60, 255), radius=4)
    for x in range(18, 104, 6):
        c.rect(x, 28, x + 3, 34, (210, 180, 60, 255))
    c.rect(24, 46, 72, 84, (180, 184, 190, 255), radius=2)
    c.rect(80, 56, 100, 76, (200, 160, 60, 255), radius=3)
    c.circle(90, 66, 4, DARK)
    for (x, y) in ((16, 94), (104, 94), (16, 40), (104, 40)):
        c.circle(x, y, 3, (220, 220, 220, 255))
    return c


def gateway(antennas, leds):
    """A network gateway: a wide housing with its antennas on top and a row of status lights."""
    c = Canvas(120, 120)
    for i in range(antennas):
        antenna(c, 30 + i * 60 / max(antennas - 1, 1), 10, 44)
    c.rect(8, 40, 112, 96, GREY, radius=8)
    c.rect(13, 45, 107, 91, LIGHT, radius=6)
    c.rect(20, 52, 70, 70, PLATE, radius=3)
    for i in range(leds):
        c.circle(24 + i * 12, 82, 3.5, ((40, 170, 80, 255), (230, 160, 30, 255), (60, 120, 220, 255))[i % 3])
    c.rect(82, 74, 100, 86, DARK, radius=2)
    return c


def device():
    """A device without a picture of its own: a housing with a cable."""
    c = Canvas(120, 120)
    c.line(60, 92, 60, 116, DARK, width=5)
    c.rect(20, 24, 100, 94, GREY, radius=12)
    c.rect(26, 30, 94, 88, LIGHT, radius=9)
    c.rect(38, 42, 82, 66, PLATE, radius=4)
    c.circle(60, 77, 4, (40, 170, 80, 255))
    return c


# Base-station models and their pictures, by the model's name (the page looks the name up by model number).
BASE_MODELS = {
    'kivoBase_101_analog': lambda: base_box('analog'), 'kivoBase_102_rs232': lambda: base_box('serial'),
    'kivoBase_104_usb': lambda: base_box('usb'), 'kivoBase_200_legacy': lambda: base_box('usb'),
    'kivoBase_200': lambda: base_box('usb'), 'kivoBase_200_extAntenna': lambda: base_box('usb', long_antenna=True),
    'kivoBase_mini': base_mini, 'utz_104': base_board,
    'kivo_1000': lambda: gateway(1, 3), 'kivo_1500': lambda: gateway(2, 4), 'kivo_2000': lambda: gateway(3, 5),
}


def main():
    os.makedirs(os.path.join(OUT, 'diagrams'), exist_ok=True)
    os.makedirs(os.path.join(OUT, 'devices'), exist_ok=True)
    pictures = [('blank_node.png', blank_node()),
                (os.path.join('diagrams', 'channelFrequencyClassChart.png'), cfc_chart()),
                (os.path.join('devices', 'baseStation.png'), base_box('usb')),
                (os.path.join('devices', 'node.png'), blank_node()),
                (os.path.join('devices', 'local.png'), device())]
    pictures += [(os.path.join('devices', f'{model}.png'), draw()) for model, draw in BASE_MODELS.items()]
    for name, canvas in pictures:
        with open(os.path.join(OUT, name), 'wb') as out:
            out.write(canvas.png())


main()
