#!/usr/bin/python3
"""Draws the program's pictures and icons into resources/icons and resources/images.

Run by a developer after changing a drawing (the build only embeds the files
this writes, which are committed):

    python3 resources/make_pictures.py

Needs Debian's python3-pil and, for the About picture's lettering, a serif
face from fonts-liberation or fonts-dejavu-core.

Every drawing is made at SCALE times its final size and reduced with a
high-quality filter, so curves come out smooth at 16 and 32 pixels.

The windows' pictures and icons are also written at twice their size, as
name@2x.png beside name.png: drawn afresh from the large drawing, so a
screen at 125 % to 200 % shows sharp edges rather than a blown-up 1x picture.
Qt picks the @2x file by itself. The program's icon comes at every size a
desktop asks for (padlock-<N>.png); padlock.svg is its scalable form,
written by hand from the same 32-unit drawing.
"""

import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ICONS = os.path.join(HERE, "icons")
IMAGES = os.path.join(HERE, "images")
SCALE = 8

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
# The ground of the main window's pictures.
PICTURE_GROUND = (212, 208, 200)

# The 16 colours of the classic icon palette.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
OLIVE = (128, 128, 0)
YELLOW = (255, 255, 0)


class Canvas:
    """A drawing surface in final-pixel coordinates, drawn SCALE times larger.
    `ratio` is the device pixels per final pixel of the result: 2 for @2x."""

    def __init__(self, width, height, ground=(0, 0, 0, 0), ratio=1):
        self.width = width * ratio
        self.height = height * ratio
        self.scale = SCALE * ratio
        if len(ground) == 3:
            ground = ground + (255,)
        self.image = Image.new("RGBA", (width * self.scale, height * self.scale), ground)
        self.draw = ImageDraw.Draw(self.image)

    def _s(self, v):
        return round(v * self.scale)

    def _box(self, x0, y0, x1, y1):
        return [self._s(x0), self._s(y0), self._s(x1) - 1, self._s(y1) - 1]

    def rect(self, x0, y0, x1, y1, fill=None, outline=None, width=1.0, radius=0.0):
        self.draw.rounded_rectangle(self._box(x0, y0, x1, y1), radius=self._s(radius), fill=fill,
                                    outline=outline, width=max(1, self._s(width)) if outline else 0)

    def ellipse(self, x0, y0, x1, y1, fill=None, outline=None, width=1.0):
        self.draw.ellipse(self._box(x0, y0, x1, y1), fill=fill, outline=outline,
                          width=max(1, self._s(width)) if outline else 0)

    def circle(self, cx, cy, r, **kw):
        self.ellipse(cx - r, cy - r, cx + r, cy + r, **kw)

    def polygon(self, points, fill=None, outline=None, width=1.0):
        pts = [(self._s(x), self._s(y)) for x, y in points]
        if fill:
            self.draw.polygon(pts, fill=fill)
        if outline:
            self.draw.line(pts + [pts[0]], fill=outline, width=max(1, self._s(width)), joint="curve")

    def line(self, points, fill, width=1.0):
        pts = [(self._s(x), self._s(y)) for x, y in points]
        self.draw.line(pts, fill=fill, width=max(1, self._s(width)), joint="curve")
        # Round caps, so thick strokes end softly.
        r = self._s(width) / 2
        for x, y in (pts[0], pts[-1]):
            self.draw.ellipse([x - r, y - r, x + r, y + r], fill=fill)

    def arc(self, cx, cy, r, start, end, fill, width=1.0):
        self.draw.arc(self._box(cx - r, cy - r, cx + r, cy + r), start, end, fill=fill,
                      width=max(1, self._s(width)))

    def result(self):
        return self.image.resize((self.width, self.height), Image.LANCZOS)


def to_palette(image, palette):
    """Each pixel to its nearest palette colour, alpha to fully on or off:
    the look of an old 16-colour icon."""
    out = Image.new("RGBA", image.size)
    src = image.load()
    dst = out.load()
    for y in range(image.size[1]):
        for x in range(image.size[0]):
            r, g, b, a = src[x, y]
            if a < 128:
                dst[x, y] = (0, 0, 0, 0)
                continue
            nearest = min(palette, key=lambda c: (c[0] - r) ** 2 + (c[1] - g) ** 2 + (c[2] - b) ** 2)
            dst[x, y] = nearest + (255,)
    return out


def flatten(image, ground):
    """An opaque copy of `image` laid on a plain ground."""
    base = Image.new("RGBA", image.size, ground + (255,))
    base.alpha_composite(image)
    return base.convert("RGB")


# --- The padlock: the program's icon ------------------------------------------------


def padlock(size):
    c = Canvas(size, size)
    u = size / 32.0  # drawn on a 32-unit grid, whatever the size
    # Shackle: a black U standing in the body.
    # PIL draws an arc's stroke inside its circle, a line's along its middle:
    # the arc's circle is half a stroke wider than the legs' 7.5-unit spacing,
    # so both meet edge to edge (padlock.svg draws the same U as one path).
    c.arc(16 * u, 11.5 * u, (7.5 + 1.6) * u, 180, 360, BLACK, width=3.2 * u)
    c.line([(8.5 * u, 11.5 * u), (8.5 * u, 16 * u)], BLACK, width=3.2 * u)
    c.line([(23.5 * u, 11.5 * u), (23.5 * u, 16 * u)], BLACK, width=3.2 * u)
    # Body: olive, crossed by two yellow bars, with a black keyhole between them.
    c.rect(4 * u, 14.5 * u, 28 * u, 30.5 * u, fill=OLIVE, outline=BLACK, width=1.2 * u, radius=1.5 * u)
    c.rect(5.2 * u, 17 * u, 26.8 * u, 19.6 * u, fill=YELLOW)
    c.rect(5.2 * u, 25.4 * u, 26.8 * u, 28 * u, fill=YELLOW)
    c.circle(16 * u, 21.6 * u, 1.4 * u, fill=BLACK)
    c.polygon([(15.2 * u, 22 * u), (16.8 * u, 22 * u), (17.2 * u, 24.4 * u), (14.8 * u, 24.4 * u)], fill=BLACK)
    return c.result()


# --- The main window's pictures -----------------------------------------------------


def calculator_picture(ratio=1):
    c = Canvas(48, 48, PICTURE_GROUND, ratio)
    dark = (20, 40, 90)
    c.rect(8, 2, 40, 46.5, fill=(150, 200, 255), outline=dark, width=1.2, radius=3)
    # Display at the top.
    c.rect(12, 6, 36, 15, fill=(20, 60, 200), outline=dark, width=1)
    c.rect(14, 8, 34, 9.2, fill=(90, 140, 255))
    # Three rows of three round keys; the top right key is orange.
    for row, cy in enumerate((22, 30.5, 39)):
        for col, cx in enumerate((15.5, 24, 32.5)):
            colour = (255, 140, 0) if (row, col) == (0, 2) else (245, 245, 225)
            c.circle(cx, cy, 3.4, fill=colour, outline=dark, width=0.9)
    return flatten(c.result(), PICTURE_GROUND)


def looped_square_picture(ratio=1):
    """The sign U+2318: a square whose sides run on past each corner and curl
    into a loop. Each loop is a circle touching the two extended sides."""
    c = Canvas(32, 32, PICTURE_GROUND, ratio)
    r = 5.6               # loop radius
    lo, hi = 12.6, 19.4   # the inner square
    stroke = 1.5
    loops = [  # centre, colour
        ((lo - r, lo - r), (0, 190, 0)),      # top left: green
        ((hi + r, lo - r), (255, 255, 0)),    # top right: yellow
        ((lo - r, hi + r), (0, 230, 230)),    # bottom left: cyan
        ((hi + r, hi + r), (230, 0, 0)),      # bottom right: red
    ]
    for (cx, cy), colour in loops:
        c.circle(cx, cy, r, fill=colour)
    for (cx, cy), _ in loops:
        c.circle(cx, cy, r, outline=BLACK, width=stroke)
    # The square's sides, each running on to the two loops it meets.
    c.line([(lo - r, lo), (hi + r, lo)], BLACK, width=stroke)
    c.line([(lo - r, hi), (hi + r, hi)], BLACK, width=stroke)
    c.line([(lo, lo - r), (lo, hi + r)], BLACK, width=stroke)
    c.line([(hi, lo - r), (hi, hi + r)], BLACK, width=stroke)
    return flatten(c.result(), PICTURE_GROUND)


def desktop_computer(c, screen, case, case_edge, lights):
    """A monitor standing on a flat system unit with lights at its front."""
    dark = (60, 60, 70)
    # Monitor.
    c.rect(5, 2, 27, 18.5, fill=(200, 200, 205), outline=dark, width=1, radius=1.2)
    c.rect(7.5, 4.5, 24.5, 15.5, fill=screen, outline=(90, 90, 100), width=0.8)
    c.rect(13, 18.5, 19, 20.5, fill=(160, 160, 170), outline=dark, width=0.8)
    # System unit.
    c.rect(1.5, 20.5, 30.5, 29, fill=case, outline=case_edge, width=1, radius=0.8)
    c.rect(4, 23, 17, 24.4, fill=(150, 150, 160))
    for i, colour in enumerate(lights):
        c.circle(21.5 + 3 * i, 25.5, 1.1, fill=colour)


def computer_picture(ratio=1):
    c = Canvas(32, 32, PICTURE_GROUND, ratio)
    desktop_computer(c, screen=(170, 215, 255), case=(200, 190, 235), case_edge=(90, 80, 130),
                     lights=[(0, 200, 0), (255, 200, 0), (230, 0, 0)])
    return flatten(c.result(), PICTURE_GROUND)


# --- The other windows' icons -------------------------------------------------------


def crest_icon(ratio=1):
    c = Canvas(32, 32, ratio=ratio)
    gold = (240, 190, 20)
    red = (200, 20, 20)
    dark = (90, 40, 0)
    # A crown above the shield.
    c.polygon([(9, 7), (9, 2), (12.5, 4.5), (16, 0.8), (19.5, 4.5), (23, 2), (23, 7)], fill=gold, outline=dark,
              width=0.8)
    # The shield: flat top, straight sides, each curving down to the point.
    def side(x_edge):
        # A quadratic curve from the foot of the straight side to the point.
        pts = []
        for i in range(11):
            t = i / 10
            x = (1 - t) ** 2 * x_edge + 2 * (1 - t) * t * x_edge + t * t * 16
            y = (1 - t) ** 2 * 17 + 2 * (1 - t) * t * 27 + t * t * 31
            pts.append((x, y))
        return pts
    shield = [(4.5, 7.5), (27.5, 7.5)] + side(27.5) + list(reversed(side(4.5)))
    c.polygon(shield, fill=gold, outline=dark, width=0.8)
    inner = [(16 + (x - 16) * 0.8, 7.5 + (y - 7.5) * 0.84 + 1.8) for x, y in shield]
    c.polygon(inner, fill=red)
    # A gold chevron and a gold roundel on the red field.
    c.polygon([(8, 20.5), (16, 13.5), (24, 20.5), (24, 23.5), (16, 16.5), (8, 23.5)], fill=gold)
    c.circle(16, 24.5, 2, fill=gold)
    return c.result()


def tools_icon(ratio=1):
    c = Canvas(32, 32, ratio=ratio)
    desktop_computer(c, screen=(0, 40, 200), case=(175, 175, 180), case_edge=(70, 70, 75),
                     lights=[(0, 200, 0), (230, 0, 0)])
    # A yellow key lying in front, its bow at the left.
    key = (255, 210, 0)
    edge = (120, 80, 0)
    c.circle(8, 27, 3.6, fill=key, outline=edge, width=0.9)
    c.circle(8, 27, 1.2, fill=(175, 175, 180))
    c.rect(11, 26, 25, 28.2, fill=key, outline=edge, width=0.7)
    c.rect(20, 28, 21.8, 31, fill=key, outline=edge, width=0.7)
    c.rect(23.2, 28, 25, 30.2, fill=key, outline=edge, width=0.7)
    return c.result()


# A 3 x 5 pixel font for the date icon's lettering.
GLYPHS = {
    "9": ["111", "101", "111", "001", "111"],
    "3": ["111", "001", "111", "001", "111"],
    "0": ["111", "101", "101", "101", "111"],
    ":": ["0", "1", "0", "1", "0"],
}


def datetime_icon(ratio=1):
    # Drawn pixel by pixel: at 16 pixels lettering must sit on whole pixels.
    # At 2x the lettering keeps its pixel font, each of its pixels a whole
    # block of device pixels; the frame stays one device pixel thin and the
    # slab's corners are drawn round at the finer grid.
    n = 16 * ratio
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, n - 1, n - 1], fill=(160, 160, 160, 255), outline=(90, 90, 90, 255))
    x = 2
    for ch in "9:30":
        rows = GLYPHS[ch]
        for dy, row in enumerate(rows):
            for dx, bit in enumerate(row):
                if bit == "1":
                    left, top = (x + dx) * ratio, (2 + dy) * ratio
                    d.rectangle([left, top, left + ratio - 1, top + ratio - 1], fill=(255, 255, 255, 255))
        x += len(rows[0]) + 1
    # The green shape: a low rounded slab under the lettering.
    if ratio == 1:
        d.rounded_rectangle([2, 9, 13, 13], radius=1, fill=(0, 170, 0, 255), outline=(0, 100, 0, 255))
    else:
        slab = Canvas(16, 16, ratio=ratio)
        slab.rect(2, 9, 14, 14, fill=(0, 170, 0, 255), outline=(0, 100, 0, 255), width=1 / ratio, radius=1.2)
        img.alpha_composite(slab.result())
    return img


# --- The About window's picture -----------------------------------------------------


def serif_font(px):
    for path in ("/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf",
                 "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
                 "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
                 "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"):
        if os.path.exists(path):
            return ImageFont.truetype(path, px)
    sys.exit("no serif font: install fonts-liberation or fonts-dejavu-core")


def about_picture(ratio=1):
    """White, with an emblem of four waving bands curling round a centre, above
    the title in black serif letters, all within the top-left 200 x 160 pixels."""
    width, height = 800, 600
    s = 4 * ratio
    img = Image.new("RGB", (width * s, height * s), WHITE)
    d = ImageDraw.Draw(img)
    cx, cy = 100, 58
    bands = [(235, 70, 20), (20, 160, 40), (30, 80, 220), (250, 205, 0)]  # orange-red, green, blue, yellow
    for i, colour in enumerate(bands):
        points = []
        base = i * math.pi / 2
        for k in range(90):
            t = k / 89
            angle = base + t * 1.6 * math.pi
            radius = 10 + 38 * t + 5 * math.sin(t * 3 * math.pi)
            points.append(((cx + radius * math.cos(angle)) * s, (cy + 0.95 * radius * math.sin(angle)) * s))
        w = 7 * s
        d.line(points, fill=colour, width=w, joint="curve")
        for x, y in (points[0], points[-1]):
            d.ellipse([x - w / 2, y - w / 2, x + w / 2, y + w / 2], fill=colour)
    font = serif_font(34 * s)
    text = "Tapirel XP"
    left, top, right, bottom = d.textbbox((0, 0), text, font=font)
    tx = cx * s - (right - left) / 2 - left
    ty = 118 * s - top
    d.text((tx, ty), text, font=font, fill=BLACK)
    return img.resize((width * ratio, height * ratio), Image.LANCZOS)


# --- Writing ------------------------------------------------------------------------


def save_png(image, folder, name):
    path = os.path.join(folder, name)
    image.save(path, optimize=True)
    print("wrote", os.path.relpath(path, os.path.dirname(HERE)), image.size)


def save_pair(draw, folder, name):
    """`name` at 1x and name@2x beside it, both drawn by `draw(ratio)`."""
    stem, ext = os.path.splitext(name)
    save_png(draw(1), folder, name)
    save_png(draw(2), folder, stem + "@2x" + ext)


# The program icon's sizes: menus and title bars (16, 24), the task bar and
# desktops (32, 48, 64), docks and software centres (128, 256).
PROGRAM_ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def program_icon(size):
    # 16 and 32 are the classic icon's own sizes, kept in its 16 colours;
    # every other size keeps its smooth edges.
    if size in (16, 32):
        return to_palette(padlock(size), VGA16)
    return padlock(size)


def main():
    os.makedirs(ICONS, exist_ok=True)
    os.makedirs(IMAGES, exist_ok=True)

    locks = {size: program_icon(size) for size in PROGRAM_ICON_SIZES}
    for size, image in locks.items():
        save_png(image, ICONS, "padlock-%d.png" % size)
    # The 32-pixel padlock under its first name, which the install rules read.
    save_png(locks[32], ICONS, "padlock.png")
    ico = os.path.join(ICONS, "padlock.ico")
    # Classic bitmap entries, which every Windows icon reader understands.
    ico_sizes = (16, 32, 48, 256)
    locks[256].save(ico, sizes=[(n, n) for n in ico_sizes], append_images=[locks[n] for n in ico_sizes[:-1]],
                    bitmap_format="bmp")
    print("wrote", os.path.relpath(ico, os.path.dirname(HERE)), ", ".join(map(str, ico_sizes)))

    save_pair(crest_icon, ICONS, "crest.png")
    save_pair(tools_icon, ICONS, "tools.png")
    save_pair(datetime_icon, ICONS, "datetime.png")

    save_pair(calculator_picture, IMAGES, "calculator.png")
    save_pair(looped_square_picture, IMAGES, "looped-square.png")
    save_pair(computer_picture, IMAGES, "computer.png")

    for ratio, name in ((1, "about.jpg"), (2, "about@2x.jpg")):
        about = about_picture(ratio)
        path = os.path.join(IMAGES, name)
        about.save(path, quality=92, optimize=True)
        print("wrote", os.path.relpath(path, os.path.dirname(HERE)), about.size)


if __name__ == "__main__":
    main()
