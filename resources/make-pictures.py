#!/usr/bin/python3
"""Makes the five slideshow pictures of the main window.

Run from anywhere: /usr/bin/python3 resources/make-pictures.py
Needs ImageMagick's convert (scripts/install-deps.sh installs it). The
pictures are kept in the repository, so a build never runs this script; run
it again only to change the pictures. Pictures 2 to 5 get an Exif block
after their JFIF header; picture 5 is one pixel wider and one pixel lower
than the 320 x 240 picture box, to show that every picture is scaled to it.
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CONVERT = "/usr/bin/convert"

# name, width, height, Exif description (None: no Exif), ImageMagick drawing
PICTURES = [
    ("slide1.jpg", 320, 240, None,
     ["gradient:#1d3b6e-#7fb2e5",
      "-fill", "#f2c14e", "-draw", "circle 250,70 250,30",
      "-fill", "#24466b", "-draw", "polygon 0,240 90,120 170,200 240,110 320,240"]),
    ("slide2.jpg", 320, 240, "Vornak Tool slide 2",
     ["radial-gradient:#fff6d5-#c0392b",
      "-fill", "none", "-stroke", "#2c3e50", "-strokewidth", "6",
      "-draw", "roundrectangle 40,40 280,200 20,20"]),
    ("slide3.jpg", 320, 240, "Vornak Tool slide 3",
     ["-seed", "3", "plasma:#2e8b57-#f4d03f", "-blur", "0x1"]),
    ("slide4.jpg", 320, 240, "Vornak Tool slide 4",
     ["pattern:checkerboard", "-scale", "500%", "-fill", "#6c3483", "-tint", "80",
      "-fill", "#f5b041", "-draw", "ellipse 160,120 90,50 0,360"]),
    ("slide5.jpg", 321, 239, "Vornak Tool slide 5",
     ["-seed", "5", "plasma:fractal", "-fill", "#ffffff", "-draw", "line 0,0 320,238",
      "-draw", "line 0,238 320,0"]),
]


def exif_segment(description):
    """APP1 "Exif" segment: a little-endian TIFF header and one IFD holding
    the image description and the orientation (top-left)."""
    text = description.encode("ascii") + b"\0"
    entries = 2
    ifd_size = 2 + entries * 12 + 4
    text_offset = 8 + ifd_size
    tiff = b"II*\0" + struct.pack("<I", 8)
    tiff += struct.pack("<H", entries)
    tiff += struct.pack("<HHII", 0x010E, 2, len(text), text_offset)  # ImageDescription
    tiff += struct.pack("<HHIHH", 0x0112, 3, 1, 1, 0)  # Orientation
    tiff += struct.pack("<I", 0)  # no next IFD
    tiff += text
    body = b"Exif\0\0" + tiff
    return b"\xFF\xE1" + struct.pack(">H", len(body) + 2) + body


def insert_after_jfif(jpeg, segment):
    if jpeg[:4] != b"\xFF\xD8\xFF\xE0":
        sys.exit("convert wrote no JFIF header")
    app0_end = 4 + struct.unpack(">H", jpeg[4:6])[0]
    return jpeg[:app0_end] + segment + jpeg[app0_end:]


def main():
    for name, width, height, description, drawing in PICTURES:
        with tempfile.TemporaryDirectory() as tmp:
            raw = os.path.join(tmp, name)
            subprocess.run([CONVERT, "-size", "%dx%d" % (width, height)] + drawing +
                           ["-extent", "%dx%d" % (width, height), "-strip", "-type", "TrueColor",
                            "-colorspace", "sRGB", "-interlace", "none", "-quality", "88",
                            "-sampling-factor", "2x2,1x1,1x1", "JPEG:" + raw], check=True)
            with open(raw, "rb") as f:
                jpeg = f.read()
        if description is not None:
            jpeg = insert_after_jfif(jpeg, exif_segment(description))
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(jpeg)
        print("%s: %dx%d, %d bytes" % (name, width, height, len(jpeg)))


if __name__ == "__main__":
    main()
