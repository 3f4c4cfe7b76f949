#!/usr/bin/env python3
"""Draws the program's pictures and the KMZ icons as PNG files (standard library only).

Run once from the repository root; the results are committed under resources/.
"""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")


class Canvas:
    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(bg) for _ in range(w * h)]

    def blend(self, x, y, rgba, cover=1.0):
        if not (0 <= x < self.w and 0 <= y < self.h) or cover <= 0:
            return
        r, g, b, a = rgba
        a = a / 255.0 * min(cover, 1.0)
        p = self.px[y * self.w + x]
        da = p[3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for i, c in enumerate((r, g, b)):
            p[i] = int(round((c * a + p[i] * da * (1 - a)) / oa))
        p[3] = int(round(oa * 255))

    def fill(self, inside, rgba, ss=4):
        """inside(x, y) -> bool for real coordinates; supersampled for soft edges."""
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for j in range(ss):
                    for i in range(ss):
                        if inside(x + (i + 0.5) / ss, y + (j + 0.5) / ss):
                            hits += 1
                if hits:
                    self.blend(x, y, rgba, hits / (ss * ss))

    def rect(self, x0, y0, x1, y1, rgba):
        self.fill(lambda x, y: x0 <= x < x1 and y0 <= y < y1, rgba, ss=1)

    def circle(self, cx, cy, r, rgba):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, rgba)

    def ring(self, cx, cy, r, width, rgba):
        self.fill(lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r, rgba)

    def polygon(self, pts, rgba):
        def inside(x, y):
            n, c = len(pts), False
            for k in range(n):
                (x1, y1), (x2, y2) = pts[k], pts[(k + 1) % n]
                if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                    c = not c
            return c
        self.fill(inside, rgba)

    def line(self, xa, ya, xb, yb, width, rgba):
        def inside(x, y):
            dx, dy = xb - xa, yb - ya
            t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / float(dx * dx + dy * dy)))
            return math.hypot(x - (xa + t * dx), y - (ya + t * dy)) <= width / 2.0
        self.fill(inside, rgba)

    def png(self, path):
        raw = b"".join(b"\0" + bytes(c for p in self.px[y * self.w:(y + 1) * self.w] for c in p)
                       for y in range(self.h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(data)


def star_points(cx, cy, r_out, r_in, n=5):
    pts = []
    for k in range(2 * n):
        r = r_out if k % 2 == 0 else r_in
        a = -math.pi / 2 + k * math.pi / n
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)
GREY = (128, 128, 128, 255)
RED = (220, 30, 30, 255)
GREEN = (30, 160, 60, 255)
BLUE = (40, 90, 200, 255)
YELLOW = (250, 200, 20, 255)


def out(*parts):
    return os.path.join(ROOT, *parts)


def kmz_icons():
    c = Canvas(32, 32)  # cabs: a yellow taxi seen from the side
    c.rect(4, 14, 28, 23, YELLOW)
    c.polygon([(9, 14), (12, 8), (21, 8), (24, 14)], YELLOW)
    c.rect(12, 10, 21, 14, (170, 210, 240, 255))
    c.circle(10, 23, 3.5, BLACK)
    c.circle(22, 23, 3.5, BLACK)
    c.png(out("Image", "cabs.png"))

    c = Canvas(32, 32)  # camera
    c.rect(4, 10, 28, 26, (60, 60, 60, 255))
    c.rect(10, 7, 18, 10, (60, 60, 60, 255))
    c.circle(16, 18, 6, WHITE)
    c.circle(16, 18, 4, BLUE)
    c.png(out("Image", "camera.png"))

    c = Canvas(32, 32)  # flag
    c.line(8, 4, 8, 29, 2.5, BLACK)
    c.polygon([(9, 5), (27, 10), (9, 16)], RED)
    c.png(out("Image", "flag.png"))

    c = Canvas(32, 32)  # hospitals: white cross on a red square
    c.rect(3, 3, 29, 29, RED)
    c.rect(13, 7, 19, 25, WHITE)
    c.rect(7, 13, 25, 19, WHITE)
    c.png(out("Image", "hospitals.png"))

    c = Canvas(32, 32)  # red-circle
    c.circle(16, 16, 12, RED)
    c.ring(16, 16, 12, 2, (120, 0, 0, 255))
    c.png(out("Image", "red-circle.png"))

    c = Canvas(32, 32)  # star
    c.polygon(star_points(16, 17, 14, 6), YELLOW)
    c.png(out("Image", "star.png"))


def window_pictures():
    c = Canvas(160, 120, (230, 230, 230, 255))  # no preview: a framed box with a cross
    c.rect(0, 0, 160, 2, GREY); c.rect(0, 118, 160, 120, GREY)
    c.rect(0, 0, 2, 120, GREY); c.rect(158, 0, 160, 120, GREY)
    c.line(20, 15, 140, 105, 3, GREY)
    c.line(140, 15, 20, 105, 3, GREY)
    c.png(out("NoPreview.png"))

    for name, pts in (("arrow left 2.png", [(2, 8), (8, 2), (8, 5), (14, 5), (14, 11), (8, 11), (8, 14)]),
                      ("arrow right 2.png", [(14, 8), (8, 2), (8, 5), (2, 5), (2, 11), (8, 11), (8, 14)])):
        c = Canvas(16, 16)
        c.polygon(pts, BLUE if "left" in name else GREEN)
        c.png(out(name))

    c = Canvas(16, 16)  # check mark
    c.line(3, 8, 7, 12, 2.5, GREEN)
    c.line(7, 12, 13, 3, 2.5, GREEN)
    c.png(out("Checkmark-small2.png"))

    c = Canvas(16, 16)  # a photo without a position: nothing to show
    c.png(out("blank.png"))

    c = Canvas(16, 16)  # a photo with a position: a map pin
    c.polygon([(4.5, 7), (8, 15), (11.5, 7)], RED)
    c.circle(8, 6, 4.5, RED)
    c.circle(8, 6, 1.8, WHITE)
    c.png(out("key1.png"))

    c = Canvas(128, 128)  # program icon: a track on a round map with a pin
    c.circle(64, 64, 60, (90, 160, 220, 255))
    c.polygon([(20, 50), (50, 30), (70, 45), (60, 80), (30, 85)], (120, 190, 110, 255))
    c.polygon([(75, 70), (105, 55), (110, 90), (85, 105)], (120, 190, 110, 255))
    for (xa, ya), (xb, yb) in zip([(25, 100), (45, 75), (70, 80), (90, 50)], [(45, 75), (70, 80), (90, 50), (100, 30)]):
        c.line(xa, ya, xb, yb, 5, RED)
    c.polygon([(92, 28), (100, 48), (108, 28)], BLACK)
    c.circle(100, 24, 9, BLACK)
    c.circle(100, 24, 4, WHITE)
    c.png(out("icon128.png"))

    # Backdrop of the Connection page: a road running to the horizon.
    w, h = 662, 387
    c = Canvas(w, h)
    sky_h = 160
    for y in range(h):
        for x in range(w):
            if y < sky_h:
                t = y / sky_h
                col = (int(90 + 100 * t), int(140 + 80 * t), int(210 + 35 * t), 255)
            else:
                t = (y - sky_h) / (h - sky_h)
                col = (int(110 - 40 * t), int(150 - 30 * t), int(80 - 30 * t), 255)
            c.px[y * w + x] = list(col)
    c.polygon([(w / 2 - 4, sky_h), (w / 2 + 4, sky_h), (w / 2 + 260, h), (w / 2 - 260, h)], (70, 70, 75, 255))
    for k in range(8):
        y0 = sky_h + (h - sky_h) * (k / 8.0) ** 1.6
        y1 = sky_h + (h - sky_h) * ((k + 0.5) / 8.0) ** 1.6
        half0 = 1 + 6 * (y0 - sky_h) / (h - sky_h)
        half1 = 1 + 6 * (y1 - sky_h) / (h - sky_h)
        c.polygon([(w / 2 - half0, y0), (w / 2 + half0, y0), (w / 2 + half1, y1), (w / 2 - half1, y1)], WHITE)
    c.png(out("highway93.png"))


if __name__ == "__main__":
    os.makedirs(out("Image"), exist_ok=True)
    kmz_icons()
    window_pictures()
