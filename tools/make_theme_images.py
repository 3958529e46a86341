#!/usr/bin/env python3
"""Draws every image of the sample theme at build time: page backgrounds with shaped alpha,
button, check box, combo box and scroll bar textures, icons, progress and animation strips.

  make_theme_images.py --fonts FONTDIR -o OUTDIR

OUTDIR receives the folders "default" (multi-page skin) and "single" (single-page skin), each
with the images its config.xml names. Labels are rendered with DejaVu Sans through ImageMagick
(the same face the skins use). Every texture is checked: its top-left pixel is transparent and
it cuts into the number of pieces the controls expect (4-connected groups of visible pixels,
the launcher's own rule), so a drawing change that joins or splits pieces fails the build."""
import argparse
import math
import os
import struct
import subprocess
import sys
import zlib

# Palette: dark navy header, light body, blue accent.
NAVY_TOP = (22, 30, 54)
NAVY_BOTTOM = (38, 53, 94)
OUTLINE = (16, 22, 40)
BODY = (244, 246, 250)
FOOTER = (232, 236, 243)
DIVIDER = (212, 218, 229)
ACCENT = (47, 111, 235)
ACCENT_LIGHT = (84, 142, 248)
ACCENT_DARK = (30, 82, 186)
DISABLED = (176, 186, 202)
TEXT = (30, 37, 53)
MUTED = (104, 114, 134)
WHITE = (255, 255, 255)
GOLD = (246, 184, 52)
GOLD_DARK = (214, 140, 20)
ERROR = (212, 62, 68)
SUCCESS = (40, 158, 96)
FIELD_BORDER = (190, 199, 214)


class ThemeError(Exception):
    pass


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


class Canvas:
    """Straight-alpha RGBA pixels, drawn with anti-aliased shapes."""

    def __init__(self, width, height):
        self.w = width
        self.h = height
        self.px = bytearray(width * height * 4)

    def put(self, x, y, color, alpha):
        """Blends color with opacity alpha (0..1) over the pixel (source over, straight alpha)."""
        if alpha <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        i = (y * self.w + x) * 4
        sa = alpha * (color[3] / 255.0 if len(color) > 3 else 1.0)
        da = self.px[i + 3] / 255.0
        oa = sa + da * (1 - sa)
        if oa <= 0:
            return
        for k in range(3):
            c = (color[k] * sa + self.px[i + k] * da * (1 - sa)) / oa
            self.px[i + k] = max(0, min(255, int(round(c))))
        self.px[i + 3] = max(0, min(255, int(round(oa * 255))))

    def row(self, x0, x1, y, color):
        """An opaque span [x0, x1) of one colour."""
        x0 = max(0, x0)
        x1 = min(self.w, x1)
        if x1 <= x0 or not 0 <= y < self.h:
            return
        i = (y * self.w + x0) * 4
        self.px[i:i + (x1 - x0) * 4] = bytes(tuple(color[:3]) + (255,)) * (x1 - x0)

    def shape(self, x0, y0, x1, y1, inside, paint, samples=4):
        """Fills the pixels of the box whose sub-samples lie inside; paint(y) gives the colour.
        Pixels wholly inside are filled in spans, edge pixels get their coverage."""
        step = 1.0 / samples
        for y in range(max(0, int(math.floor(y0))), min(self.h, int(math.ceil(y1)))):
            color = paint(y) if callable(paint) else paint
            opaque = len(color) < 4 or color[3] == 255
            x = max(0, int(math.floor(x0)))
            end = min(self.w, int(math.ceil(x1)))
            run = None
            while x < end:
                corners = (inside(x, y), inside(x + 1, y), inside(x, y + 1), inside(x + 1, y + 1))
                full = all(corners) and inside(x + 0.5, y + 0.5)
                if full and opaque:
                    if run is None:
                        run = x
                    x += 1
                    continue
                if run is not None:
                    self.row(run, x, y, color)
                    run = None
                hits = 0
                for sy in range(samples):
                    for sx in range(samples):
                        if inside(x + (sx + 0.5) * step, y + (sy + 0.5) * step):
                            hits += 1
                if hits:
                    self.put(x, y, color, hits / float(samples * samples))
                x += 1
            if run is not None:
                self.row(run, x, y, color)

    def round_rect(self, x0, y0, x1, y1, r, paint):
        def inside(px, py):
            if not (x0 <= px <= x1 and y0 <= py <= y1):
                return False
            cx = min(max(px, x0 + r), x1 - r)
            cy = min(max(py, y0 + r), y1 - r)
            return (px - cx) ** 2 + (py - cy) ** 2 <= r * r

        # Rows away from the corners, and the middle of corner rows, are whole spans; only the
        # pixels near the rounded or fractional edges are sampled.
        edge = int(math.ceil(r)) + 1
        for y in range(max(0, int(math.floor(y0))), min(self.h, int(math.ceil(y1)))):
            color = paint(y) if callable(paint) else paint
            opaque = len(color) < 4 or color[3] == 255
            corner_row = y < y0 + r + 1 or y + 1 > y1 - r - 1 or y < y0 or y + 1 > y1
            left = int(math.floor(x0)) + (edge if corner_row else 1)
            right = int(math.ceil(x1)) - (edge if corner_row else 1)
            if left >= right or not opaque:
                self.shape(x0, y, x1, y + 1, inside, color)
                continue
            self.shape(x0, y, left, y + 1, inside, color)
            self.row(left, right, y, color)
            self.shape(right, y, x1, y + 1, inside, color)

    def circle(self, cx, cy, r, paint):
        self.shape(cx - r, cy - r, cx + r, cy + r,
                   lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= r * r, paint)

    def ring(self, cx, cy, r_out, r_in, paint):
        def inside(px, py):
            d = (px - cx) ** 2 + (py - cy) ** 2
            return r_in * r_in <= d <= r_out * r_out
        self.shape(cx - r_out, cy - r_out, cx + r_out, cy + r_out, inside, paint)

    def polygon(self, points, paint):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]

        def inside(px, py):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit
        self.shape(min(xs), min(ys), max(xs), max(ys), inside, paint)

    def line(self, ax, ay, bx, by, width, paint):
        """A thick segment with round ends."""
        half = width / 2.0
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy or 1e-9

        def inside(px, py):
            t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
            qx, qy = ax + t * dx, ay + t * dy
            return (px - qx) ** 2 + (py - qy) ** 2 <= half * half
        self.shape(min(ax, bx) - half, min(ay, by) - half, max(ax, bx) + half,
                   max(ay, by) + half, inside, paint)

    def draw_mask(self, x, y, mask, color):
        """Blends a coverage mask (Mask) in one colour with its top-left corner at (x, y)."""
        for my in range(mask.h):
            for mx in range(mask.w):
                value = mask.data[my * mask.w + mx]
                if value:
                    self.put(x + mx, y + my, color, value / 255.0)

    def paste(self, other, x, y):
        """Copies other's pixels (all of them) to (x, y)."""
        for oy in range(other.h):
            ty = y + oy
            if not 0 <= ty < self.h:
                continue
            src = other.px[oy * other.w * 4:(oy + 1) * other.w * 4]
            start = max(0, -x)
            stop = min(other.w, self.w - x)
            if stop <= start:
                continue
            i = (ty * self.w + x + start) * 4
            self.px[i:i + (stop - start) * 4] = src[start * 4:stop * 4]

    def crop(self, x, y, w, h):
        out = Canvas(w, h)
        for oy in range(h):
            i = ((y + oy) * self.w + x) * 4
            out.px[oy * w * 4:(oy + 1) * w * 4] = self.px[i:i + w * 4]
        return out


class Mask:
    def __init__(self, w, h, data):
        self.w, self.h, self.data = w, h, data


class Fonts:
    def __init__(self, folder):
        self.regular = os.path.join(folder, "DejaVuSans.ttf")
        self.bold = os.path.join(folder, "DejaVuSans-Bold.ttf")
        for path in (self.regular, self.bold):
            if not os.path.isfile(path):
                raise ThemeError("font missing: %s (Debian package fonts-dejavu-core)" % path)

    def text(self, text, size, bold=False):
        """The coverage mask of a text line, through ImageMagick's label renderer."""
        command = ["convert", "-background", "black", "-fill", "white", "-font",
                   self.bold if bold else self.regular, "-pointsize", str(size),
                   "label:" + text, "-depth", "8", "-colorspace", "Gray", "pgm:-"]
        try:
            data = subprocess.run(command, check=True, capture_output=True).stdout
        except (OSError, subprocess.CalledProcessError) as e:
            raise ThemeError("ImageMagick could not render %r: %s" % (text, e))
        parts = data.split(b"\n", 3)
        if parts[0] != b"P5":
            raise ThemeError("unexpected text raster from ImageMagick")
        w, h = (int(v) for v in parts[1].split())
        return trim(Mask(w, h, parts[3][:w * h]))


def trim(mask):
    """Cuts the empty rows and columns around a mask."""
    rows = [y for y in range(mask.h) if any(mask.data[y * mask.w:(y + 1) * mask.w])]
    cols = [x for x in range(mask.w) if any(mask.data[y * mask.w + x] for y in range(mask.h))]
    if not rows or not cols:
        return Mask(0, 0, b"")
    x0, x1, y0, y1 = cols[0], cols[-1] + 1, rows[0], rows[-1] + 1
    data = bytearray()
    for y in range(y0, y1):
        data += mask.data[y * mask.w + x0:y * mask.w + x1]
    return Mask(x1 - x0, y1 - y0, bytes(data))


def write_png(canvas, path):
    raw = bytearray()
    stride = canvas.w * 4
    for y in range(canvas.h):
        raw.append(0)
        raw += canvas.px[y * stride:(y + 1) * stride]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0))
    out += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    out += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "wb") as f:
        f.write(out)
    os.replace(path + ".tmp", path)


def count_pieces(canvas):
    """Pieces as the launcher cuts them: 4-connected groups of pixels that differ from the
    top-left pixel after premultiplication (every fully transparent pixel becomes 0)."""
    w, h = canvas.w, canvas.h

    def value(i):
        a = canvas.px[i * 4 + 3]
        if a == 0:
            return 0
        return tuple(canvas.px[i * 4:i * 4 + 4])
    background = value(0)
    seen = bytearray(w * h)
    pieces = 0
    for start in range(w * h):
        if seen[start] or value(start) == background:
            continue
        pieces += 1
        stack = [start]
        seen[start] = 1
        while stack:
            i = stack.pop()
            x, y = i % w, i // w
            for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                if 0 <= nx < w and 0 <= ny < h:
                    j = ny * w + nx
                    if not seen[j] and value(j) != background:
                        seen[j] = 1
                        stack.append(j)
    return pieces


class Writer:
    def __init__(self, out_dir):
        self.out_dir = out_dir
        self.written = []

    def image(self, canvas, name):
        write_png(canvas, os.path.join(self.out_dir, *name.split("\\")))
        self.written.append(name)

    def texture(self, canvas, name, pieces):
        if canvas.px[3] != 0:
            raise ThemeError("%s: the top-left pixel must be transparent" % name)
        found = count_pieces(canvas)
        if found != pieces:
            raise ThemeError("%s cuts into %d pieces, the controls expect %d" % (name, found, pieces))
        self.image(canvas, name)


# ---------------------------------------------------------------------------------------------
# Textures


def stack(cells, vertical=True, gap=4):
    """Places equally sized canvases in a row or column with transparent gaps."""
    w = cells[0].w if vertical else sum(c.w for c in cells) + gap * (len(cells) - 1)
    h = sum(c.h for c in cells) + gap * (len(cells) - 1) if vertical else max(c.h for c in cells)
    out = Canvas(w, h)
    at = 0
    for cell in cells:
        if vertical:
            out.paste(cell, 0, at)
            at += cell.h + gap
        else:
            out.paste(cell, at, 0)
            at += cell.w + gap
    return out


def button_face(w, h, r, top, bottom, border=None):
    c = Canvas(w, h)
    if border is not None:
        c.round_rect(0, 0, w, h, r, border)
        c.round_rect(1, 1, w - 1, h - 1, r - 1, lambda y: mix(top, bottom, y / float(h)))
    else:
        c.round_rect(0, 0, w, h, r, lambda y: mix(top, bottom, y / float(h)))
    return c


PRIMARY_STATES = [  # normal, hover, pressed, disabled: (top, bottom, border)
    (ACCENT_LIGHT, ACCENT, ACCENT_DARK),
    ((110, 160, 252), ACCENT_LIGHT, ACCENT),
    (ACCENT_DARK, (40, 96, 206), (22, 64, 150)),
    ((198, 206, 220), DISABLED, (160, 170, 188)),
]
SECONDARY_STATES = [
    (WHITE, (240, 243, 248), FIELD_BORDER),
    ((246, 249, 255), (232, 240, 253), ACCENT),
    ((222, 229, 241), (232, 237, 246), ACCENT_DARK),
    ((241, 243, 246), (236, 238, 242), (216, 221, 229)),
]


def nine_grid(face, corner):
    """Cuts a face into 3 x 3 cells (corners of the given size) separated by transparent gaps of
    two pixels, so each cell is one piece; cells come out row by row."""
    gap = 2
    xs = [0, corner, face.w - corner, face.w]
    ys = [0, corner, face.h - corner, face.h]
    out = Canvas(face.w + 2 * gap, face.h + 2 * gap)
    for r in range(3):
        for c in range(3):
            cell = face.crop(xs[c], ys[r], xs[c + 1] - xs[c], ys[r + 1] - ys[r])
            out.paste(cell, xs[c] + c * gap, ys[r] + r * gap)
    return out


def primary_texture():
    """36 pieces: a stretchable 3 x 3 grid per state, the four grids stacked."""
    grids = [nine_grid(button_face(30, 30, 7, t, b, border), 9) for t, b, border in PRIMARY_STATES]
    return stack(grids, gap=4)


def secondary_texture(w=112, h=36):
    """4 pieces of w x h: normal, hover, pressed, disabled, stacked."""
    return stack([button_face(w, h, 7, t, b, border) for t, b, border in SECONDARY_STATES])


def close_texture():
    cells = []
    for fill, cross in ((None, (200, 208, 226)), ((255, 255, 255, 40), WHITE),
                        (ERROR, WHITE), (None, (96, 106, 130))):
        c = Canvas(26, 26)
        # A faint disc keeps every state one piece even where the disc is barely visible.
        c.circle(13, 13, 12.5, fill if fill else (255, 255, 255, 18))
        c.line(8.5, 8.5, 17.5, 17.5, 2.2, cross)
        c.line(17.5, 8.5, 8.5, 17.5, 2.2, cross)
        cells.append(c)
    return stack(cells, gap=4)


def ghost_texture(w, h):
    """4 pieces for small help buttons: outline only at rest, tinted when hovered or pressed."""
    states = [((255, 255, 255, 0), FIELD_BORDER), ((232, 240, 253), ACCENT),
              ((214, 226, 248), ACCENT_DARK), ((240, 242, 246), (220, 224, 231))]
    cells = []
    for fill, border in states:
        c = Canvas(w, h)
        c.round_rect(0, 0, w, h, 6, border)
        c.round_rect(1, 1, w - 1, h - 1, 5, fill if len(fill) == 3 or fill[3] else BODY)
        cells.append(c)
    return stack(cells)


def link_texture(w, h):
    """4 pieces for text links: an almost invisible plate at rest, a tint under the pointer."""
    cells = []
    for fill in ((244, 246, 250, 8), (47, 111, 235, 28), (47, 111, 235, 56), (244, 246, 250, 8)):
        c = Canvas(w, h)
        c.round_rect(0, 0, w, h, 4, fill)
        cells.append(c)
    return stack(cells)


def help_icon_texture():
    """One icon per state: a question mark in a disc."""
    cells = []
    for disc in (ACCENT, ACCENT_LIGHT, ACCENT_DARK, DISABLED):
        c = Canvas(18, 18)
        c.circle(9, 9, 9, disc)
        c.ring(9, 7.2, 3.6, 1.8, WHITE)
        c.polygon([(4.5, 4), (8.2, 4), (8.2, 8.3), (4.5, 8.3)], disc)  # open the hook on the left
        c.line(9.6, 10.2, 9.0, 11.6, 1.9, WHITE)
        c.circle(9, 14.2, 1.2, WHITE)
        cells.append(c)
    return stack(cells, vertical=False)


def checkbox_texture():
    """8 pieces, two per row: unchecked and checked for normal, pressed, hover, disabled."""
    looks = [  # border, fill, tick
        (FIELD_BORDER, WHITE, ACCENT),
        (ACCENT_DARK, (222, 230, 244), ACCENT_DARK),
        (ACCENT, (240, 245, 255), ACCENT),
        ((214, 219, 228), (238, 240, 244), DISABLED),
    ]
    rows = []
    for border, fill, tick in looks:
        pair = []
        for checked in (False, True):
            c = Canvas(18, 18)
            if checked:
                c.round_rect(0, 0, 18, 18, 4, tick)
                c.line(4.5, 9.2, 7.8, 12.5, 2.3, WHITE)
                c.line(7.8, 12.5, 13.6, 5.6, 2.3, WHITE)
            else:
                c.round_rect(0, 0, 18, 18, 4, border)
                c.round_rect(1.5, 1.5, 16.5, 16.5, 3, fill)
            pair.append(c)
        rows.append(stack(pair, vertical=False, gap=4))
    return stack(rows, gap=4)


def combo_texture(w=150, field_h=30, item_h=24):
    """6 pieces: field normal, hover, pressed, disabled; list item; highlighted list item."""
    cells = []
    for border, top, bottom, arrow in ((FIELD_BORDER, WHITE, (242, 245, 250), MUTED),
                                       (ACCENT, WHITE, (236, 242, 253), ACCENT),
                                       (ACCENT_DARK, (228, 235, 247), (238, 242, 250), ACCENT_DARK),
                                       ((216, 221, 229), (241, 243, 246), (236, 238, 242), DISABLED)):
        c = button_face(w, field_h, 6, top, bottom, border)
        ax = w - 18
        ay = field_h / 2.0
        c.polygon([(ax - 5, ay - 2.5), (ax + 5, ay - 2.5), (ax, ay + 3)], arrow)
        cells.append(c)
    fields = stack(cells)
    item = Canvas(w, item_h)
    item.round_rect(0, 0, w, item_h, 1, WHITE)
    high = Canvas(w, item_h)
    high.round_rect(0, 0, w, item_h, 1, (226, 236, 253))
    high.round_rect(0, 0, 3, item_h, 1, ACCENT)
    out = Canvas(w, fields.h + 4 + item_h + 4 + item_h)
    out.paste(fields, 0, 0)
    out.paste(item, 0, fields.h + 4)
    out.paste(high, 0, fields.h + 8 + item_h)
    return out


def flag(code, w=20, h=14):
    c = Canvas(w, h)
    if code == "de":
        for i, color in enumerate(((20, 20, 20), (221, 0, 0), (255, 206, 0))):
            for y in range(i * h // 3, (i + 1) * h // 3 if i < 2 else h):
                c.row(0, w, y, color)
    else:
        c.round_rect(0, 0, w, h, 0.5, (1, 33, 105))
        c.line(0, 0, w, h, 3.0, WHITE)
        c.line(w, 0, 0, h, 3.0, WHITE)
        c.line(0, 0, w, h, 1.2, (200, 16, 46))
        c.line(w, 0, 0, h, 1.2, (200, 16, 46))
        for y in range(h // 2 - 3, h // 2 + 3):
            c.row(0, w, y, WHITE)
        for y in range(0, h):
            c.row(w // 2 - 3, w // 2 + 3, y, WHITE)
        for y in range(h // 2 - 1, h // 2 + 1):
            c.row(0, w, y, (200, 16, 46))
        for y in range(0, h):
            c.row(w // 2 - 1, w // 2 + 1, y, (200, 16, 46))
    return c


def flags_texture():
    """One flag per language icon index: 0 English, 1 German. A transparent first column and
    row keep the top-left pixel transparent."""
    strip = stack([flag("en"), flag("de")], vertical=False, gap=4)
    out = Canvas(strip.w + 1, strip.h + 1)
    out.paste(strip, 1, 1)
    return out


def language_button_texture(code, fonts):
    """4 pieces: the flag on a pill, at rest, hovered, selected (pressed), disabled."""
    cells = []
    label = fonts.text(code.upper(), 10, bold=True)
    for fill, text_color, alpha in (((255, 255, 255, 26), (214, 222, 240), 1.0),
                                    ((255, 255, 255, 60), WHITE, 1.0),
                                    (ACCENT, WHITE, 1.0),
                                    ((255, 255, 255, 14), (120, 130, 150), 0.5)):
        c = Canvas(52, 24)
        c.round_rect(0, 0, 52, 24, 12, fill)
        f = flag(code, 18, 12)
        if alpha < 1:
            for i in range(3, len(f.px), 4):
                f.px[i] = int(f.px[i] * alpha)
        for y in range(f.h):
            for x in range(f.w):
                i = (y * f.w + x) * 4
                if f.px[i + 3]:
                    c.put(7 + x, 6 + y, tuple(f.px[i:i + 3]), f.px[i + 3] / 255.0)
        c.draw_mask(29, (24 - label.h) // 2, label, text_color)
        cells.append(c)
    return stack(cells)


def scroll_texture(height):
    """8 pieces: up normal, hover, pressed; down normal, hover, pressed; track; thumb. The
    track is height minus both buttons, so the bar is exactly as tall as its list."""
    size = 14
    buttons = []
    for up in (True, False):
        for fill, arrow in (((226, 231, 240), MUTED), ((212, 224, 246), ACCENT),
                            ((188, 206, 240), ACCENT_DARK)):
            c = Canvas(size, size)
            if not up:
                # The down button is copied without blending: its corners carry the list's
                # background instead of transparency.
                for y in range(size):
                    c.row(0, size, y, BODY)
            c.round_rect(0, 0, size, size, 3, fill)
            if up:
                c.polygon([(3.5, 9), (10.5, 9), (7, 4.5)], arrow)
            else:
                c.polygon([(3.5, 5), (10.5, 5), (7, 9.5)], arrow)
            buttons.append(c)
    track_h = height - 2 * size
    track = Canvas(size, track_h)
    for y in range(track_h):
        track.row(0, size, y, (236, 239, 245))
    for y in range(track_h):
        track.put(6, y, DIVIDER, 1.0)
        track.put(7, y, DIVIDER, 1.0)
    thumb = Canvas(size, 40)
    for y in range(40):
        thumb.row(0, size, y, (236, 239, 245))
    thumb.round_rect(2, 0, size - 2, 40, 5, (160, 172, 194))
    top = stack(buttons, vertical=False, gap=3)
    out = Canvas(top.w, size + 4 + track_h)
    out.paste(top, 0, 0)
    out.paste(track, 0, size + 4)
    out.paste(thumb, size + 3, size + 4)
    return out


def label_texture(text, fonts, size=17):
    """One label per button state, each on its own plate (a label must be one piece)."""
    mask = fonts.text(text, size, bold=True)
    w = mask.w + 28
    h = mask.h + 14
    cells = []
    for plate, color in (((12, 40, 110, 60), WHITE), ((12, 40, 110, 40), WHITE),
                         ((8, 30, 90, 90), (228, 236, 252)), ((60, 70, 90, 40), (236, 238, 242))):
        c = Canvas(w, h)
        c.round_rect(0, 0, w, h, h / 2.0, plate)
        c.polygon([(10, h / 2.0 - 5), (10, h / 2.0 + 5), (17, h / 2.0)], color)
        c.draw_mask(22, 7, mask, color)
        cells.append(c)
    # Wider than its text by the play mark; the plates share one width.
    return stack(cells)


# ---------------------------------------------------------------------------------------------
# Strips, fields, sprites


def progress_images(w, h=12):
    bg = Canvas(w, h)
    bg.round_rect(0, 0, w, h, h / 2.0, (222, 227, 236))
    bg.round_rect(1, 1, w - 1, h - 1, h / 2.0 - 1, (232, 236, 243))
    bar = Canvas(w, h)
    bar.round_rect(0, 0, w, h, h / 2.0, lambda y: mix(ACCENT_LIGHT, ACCENT_DARK, y / float(h)))
    for x in range(8, w, 16):  # light stripes
        bar.line(x, h, x + 6, 0, 3, (255, 255, 255, 40))
    # Keep the stripes inside the rounded bar.
    for y in range(h):
        for x in range(w):
            i = (y * w + x) * 4
            if bg.px[i + 3] == 0:
                bar.px[i:i + 4] = b"\0\0\0\0"
    return bg, bar


def wait_images(w, h=6, bar_w=96):
    bg = Canvas(w, h)
    bg.round_rect(0, 0, w, h, h / 2.0, (226, 231, 240))
    bar = Canvas(bar_w, h)
    bar.round_rect(0, 0, bar_w, h, h / 2.0, lambda y: mix(ACCENT_LIGHT, ACCENT, y / float(h)))
    return bg, bar


def field_image(w, h):
    # Texts copy their background image without its alpha: the corners carry the page colour.
    c = Canvas(w, h)
    for y in range(h):
        c.row(0, w, y, BODY)
    c.round_rect(0, 0, w, h, 6, FIELD_BORDER)
    c.round_rect(1, 1, w - 1, h - 1, 5, WHITE)
    return c


def edit_image(w, h):
    c = Canvas(w, h)
    c.round_rect(0, 0, w, h, 4, FIELD_BORDER)
    c.round_rect(1, 1, w - 1, h - 1, 3, WHITE)
    return c


def list_highlight(w, h):
    c = Canvas(w, h)
    c.round_rect(0, 0, w, h, 3, (47, 111, 235, 110))
    return c


def step_pill(w=140):
    c = Canvas(w, 22)
    c.round_rect(0, 0, w, 22, 11, (255, 255, 255, 30))
    c.round_rect(1, 1, w - 1, 21, 10, (255, 255, 255, 16))
    return c


def error_icon(size=44):
    c = Canvas(size, size)
    c.circle(size / 2.0, size / 2.0, size / 2.0, ERROR)
    c.line(size / 2.0, size * 0.24, size / 2.0, size * 0.58, size * 0.11, WHITE)
    c.circle(size / 2.0, size * 0.74, size * 0.065, WHITE)
    return c


def divider(w):
    c = Canvas(w, 2)
    c.row(0, w, 0, DIVIDER)
    c.row(0, w, 1, WHITE)
    return c


def ready_banner(text, fonts):
    """The finished page's banner: a tick in a green disc and a short text (localized)."""
    mask = fonts.text(text, 20, bold=True)
    w = 64 + mask.w + 24
    c = Canvas(w, 56)
    c.round_rect(0, 0, w, 56, 28, (40, 158, 96, 28))
    c.circle(28, 28, 20, SUCCESS)
    c.line(19, 28.5, 25.5, 35, 3.6, WHITE)
    c.line(25.5, 35, 37.5, 21.5, 3.6, WHITE)
    c.draw_mask(60, (56 - mask.h) // 2, mask, (24, 110, 64))
    return c


# ---------------------------------------------------------------------------------------------
# Pages


def emblem(c, cx, cy, r, fonts):
    c.circle(cx, cy, r, lambda y: mix(GOLD, GOLD_DARK, (y - (cy - r)) / (2.0 * r)))
    c.circle(cx, cy, r - 4, lambda y: mix(NAVY_BOTTOM, NAVY_TOP, (y - (cy - r)) / (2.0 * r)))
    mark = fonts.text("K", int(r * 1.15), bold=True)
    c.draw_mask(int(cx - mark.w / 2.0 + 0.5), int(cy - mark.h / 2.0 + 0.5), mark, GOLD)


def page(w, h, fonts, header=76, footer=64, top=12, shaped=True, radius=14):
    """A window face: outline, navy header, light body, footer band; with shaped set the top
    corners are round and an emblem stands out above the top edge."""
    c = Canvas(w, h)
    body_top = top if shaped else 0
    r = radius if shaped else 0.01
    head_end = body_top + header
    foot_start = h - footer if footer else h

    def paint(y):
        if y < head_end:
            return mix(NAVY_TOP, NAVY_BOTTOM, (y - body_top) / float(header))
        if y < head_end + 3:
            return ACCENT
        if footer and y == foot_start:
            return DIVIDER
        if footer and y > foot_start:
            return FOOTER
        return BODY
    c.round_rect(0, body_top, w, h, r, OUTLINE)
    c.round_rect(1, body_top + 1, w - 1, h - 1, max(r - 1, 0.01), paint)
    if shaped:
        emblem(c, 50, 44, 38, fonts)
    else:
        emblem(c, 38, 38, 26, fonts)
    return c


def watermark(c, cx, cy, r):
    c.ring(cx, cy, r, r - 10, (47, 111, 235, 14))
    c.ring(cx, cy, r - 24, r - 30, (47, 111, 235, 10))


def german_ribbon(c, w, top=12 + 76, height=3):
    """The header's accent line in black, red and gold thirds."""
    bands = [(24, 24, 24), (206, 17, 38), (255, 204, 0)]
    third = w // 3
    for i, colour in enumerate(bands):
        for y in range(top, top + height):
            c.row(1 + i * third, min(w - 1, (i + 1) * third + (1 if i == 2 else 0)), y, colour)


def draw_multi(writer, fonts):
    W, H = 640, 452
    base = page(W, H, fonts)
    for num in range(1, 12):
        c = Canvas(W, H)
        c.px[:] = base.px
        if num == 11:
            watermark(c, 560, 300, 120)
        if num == 4:
            watermark(c, 540, 280, 100)
        writer.image(c, "default\\pages\\page%02d.png" % num)
        if num == 1:
            # The German terms page: the header carries the language's colours.
            german_ribbon(c, W)
            writer.image(c, "default\\pages\\de_page%02d.png" % num)


def draw_single(writer, fonts):
    W = 560
    # The main page: compact (316 high) or with details (420); its bottom 16 rows stay at the
    # bottom of the compact size. Rectangular, since size variants use rectangular regions.
    main = page(W, 420, fonts, header=68, footer=0, shaped=False)
    writer.image(main, "single\\pages\\main.png")
    for name in ("message", "uninstall", "result"):
        writer.image(page(W, 316, fonts, header=68, footer=60), "single\\pages\\%s.png" % name)


def draw_shared(writer, fonts, theme):
    t = theme + "\\"
    writer.texture(primary_texture(), t + "buttons\\primary.png", 36)
    writer.texture(secondary_texture(), t + "buttons\\secondary.png", 4)
    writer.texture(close_texture(), t + "buttons\\close.png", 4)
    writer.texture(ghost_texture(104, 30), t + "buttons\\ghost.png", 4)
    writer.texture(link_texture(220, 24), t + "buttons\\link.png", 4)
    writer.texture(help_icon_texture(), t + "icons\\help.png", 4)
    writer.texture(checkbox_texture(), t + "controls\\checkbox.png", 8)
    writer.texture(combo_texture(), t + "controls\\combo.png", 6)
    writer.texture(flags_texture(), t + "icons\\flags.png", 2)
    for code in ("en", "de"):
        writer.texture(language_button_texture(code, fonts), t + "buttons\\lang_%s.png" % code, 4)
    writer.texture(label_texture("PLAY", fonts), t + "buttons\\label_play.png", 4)
    writer.texture(label_texture("SPIELEN", fonts), t + "buttons\\de_label_play.png", 4)
    writer.image(list_highlight(540, 20), t + "controls\\list_highlight.png")
    writer.image(edit_image(300, 28), t + "controls\\edit.png")
    writer.image(step_pill(), t + "decor\\step_pill.png")
    writer.image(error_icon(), t + "decor\\error.png")
    writer.image(ready_banner("Ready to play!", fonts), t + "decor\\ready.png")
    writer.image(ready_banner("Bereit zum Spielen!", fonts), t + "decor\\de_ready.png")


def draw_default_controls(writer):
    t = "default\\"
    for height in (232, 200):
        writer.texture(scroll_texture(height), t + "controls\\scroll_%d.png" % height, 8)
    bg, bar = progress_images(576)
    writer.image(bg, t + "controls\\progress_bg.png")
    writer.image(bar, t + "controls\\progress_bar.png")
    bg, bar = wait_images(576)
    writer.image(bg, t + "controls\\wait_bg.png")
    writer.image(bar, t + "controls\\wait_bar.png")
    writer.image(field_image(452, 34), t + "controls\\field.png")
    writer.image(field_image(576, 30), t + "controls\\field_wide.png")


def draw_single_controls(writer):
    t = "single\\"
    for height in (150, 120):
        writer.texture(scroll_texture(height), t + "controls\\scroll_%d.png" % height, 8)
    bg, bar = progress_images(512)
    writer.image(bg, t + "controls\\progress_bg.png")
    writer.image(bar, t + "controls\\progress_bar.png")
    bg, bar = wait_images(512)
    writer.image(bg, t + "controls\\wait_bg.png")
    writer.image(bar, t + "controls\\wait_bar.png")
    writer.image(field_image(388, 34), t + "controls\\field.png")
    writer.image(field_image(512, 30), t + "controls\\field_wide.png")
    writer.image(divider(512), t + "decor\\divider.png")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--fonts", required=True, help="folder with DejaVuSans(-Bold).ttf")
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()
    fonts = Fonts(args.fonts)
    writer = Writer(args.output)
    draw_multi(writer, fonts)
    draw_single(writer, fonts)
    for theme in ("default", "single"):
        draw_shared(writer, fonts, theme)
    draw_default_controls(writer)
    draw_single_controls(writer)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except ThemeError as e:
        print("make_theme_images: %s" % e, file=sys.stderr)
        sys.exit(1)
