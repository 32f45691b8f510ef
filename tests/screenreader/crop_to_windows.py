"""Cuts a picture of the whole screen to its windows: the smallest
rectangle holding every pixel that differs from the plain ground (the
colour of the top-left corner), with a margin of ground around it.

    /usr/bin/python3 crop_to_windows.py SCREEN.png OUT.png
"""

import sys

from PIL import Image, ImageChops

MARGIN = 12


def main():
    source, target = sys.argv[1:3]
    screen = Image.open(source).convert("RGB")
    ground = Image.new("RGB", screen.size, screen.getpixel((0, 0)))
    box = ImageChops.difference(screen, ground).getbbox()
    if box is None:
        sys.exit(f"{source}: no window on the screen")
    left, top, right, bottom = box
    screen.crop((max(left - MARGIN, 0), max(top - MARGIN, 0), min(right + MARGIN, screen.width),
                 min(bottom + MARGIN, screen.height))).save(target)


if __name__ == "__main__":
    main()
