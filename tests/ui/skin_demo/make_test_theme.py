#!/usr/bin/env python3
"""Writes a small skin theme for the wizard window tests into a folder:

  make_test_theme.py OUT_FOLDER [--broken N]

OUT_FOLDER/theme/ gets config.xml (multi-page, steps 1..3), single/config.xml (single-page,
steps 1..2), the page backgrounds (shaped by their alpha), textures of 4, 36 and 8 pieces with a
transparent top-left pixel, progress, sprite and range images, and fonts/DejaVuSans.ttf when the
system has it. --broken N writes a skin that fails with load error N (0, 1, 3 or 4) instead;
--truncated-page cuts page 3's image short after its header (the page then takes its size)."""
import argparse
import os
import shutil
import struct
import zlib

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a); straight alpha, colour type 6."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def rounded(x, y, w, h, r):
    """True inside a rectangle with rounded corners of radius r."""
    cx = r if x < r else (w - 1 - r if x > w - 1 - r else x)
    cy = r if y < r else (h - 1 - r if y > h - 1 - r else y)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def page(path, w, h, top, bottom, strip=0):
    def pixel(x, y):
        if not rounded(x, y, w, h, 18):
            return (0, 0, 0, 0)
        if strip and y >= h - strip:
            return (40, 44, 52, 255)
        t = y / max(1, h - 1)
        c = tuple(int(top[i] * (1 - t) + bottom[i] * t) for i in range(3))
        # a frame line inside the edge
        if x in (4, w - 5) or y in (4, h - 5):
            return (220, 220, 230, 255)
        return c + (255,)
    png(path, w, h, pixel)


STATES = [(70, 110, 170), (90, 150, 220), (30, 60, 110), (120, 120, 120)]


def grid36(path):
    """Four 3 x 3 grids stacked vertically; columns 6, 4, 6 and rows 6, 4, 6 wide, 1-pixel gaps,
    each state's corner pieces with a cut outer corner pixel."""
    cols = [(1, 6), (8, 4), (13, 6)]
    rows = [(0, 6), (7, 4), (12, 6)]
    state_height = 19
    w, h = 20, 1 + 4 * state_height

    def pixel(x, y):
        s, yy = divmod(y - 1, state_height)
        if y < 1 or s > 3:
            return (0, 0, 0, 0)
        for r, (ry, rh) in enumerate(rows):
            for c, (cx, cw) in enumerate(cols):
                if cx <= x < cx + cw and ry <= yy < ry + rh:
                    lx, ly = x - cx, yy - ry
                    edge_x = (c == 0 and lx == 0) or (c == 2 and lx == cw - 1)
                    edge_y = (r == 0 and ly == 0) or (r == 2 and ly == rh - 1)
                    if edge_x and edge_y:
                        return (0, 0, 0, 0)
                    if edge_x or edge_y:
                        return (230, 230, 240, 255)
                    return STATES[s] + (255,)
        return (0, 0, 0, 0)
    png(path, w, h, pixel)


def strip4(path, w, h, shade, vertical=True):
    """Four pieces of w x h (one per state), separated by transparent gaps."""
    tw, th = (w + 2, 4 * (h + 1) + 1) if vertical else (4 * (w + 1) + 1, h + 2)

    def pixel(x, y):
        for s in range(4):
            ox, oy = (1, 1 + s * (h + 1)) if vertical else (1 + s * (w + 1), 1)
            if ox <= x < ox + w and oy <= y < oy + h:
                return shade(s, x - ox, y - oy)
        return (0, 0, 0, 0)
    png(path, tw, th, pixel)


def button4(s, x, y, w=22, h=22):
    if not rounded(x, y, w, h, 5):
        return (0, 0, 0, 0)
    return STATES[s] + (255,)


def close_label(s, x, y):
    # an X on an opaque plate (one connected piece per state)
    if x == y or x == 11 - y or x + 1 == y or x == 12 - y:
        return (255, 255, 255, 255)
    return STATES[s] + (255,)


CHECKBOX_SIZE = 16
CHECK_MARK = (250, 210, 60)


def checkbox8(path):
    """Eight 16 x 16 boxes side by side: normal, pressed, hover, disabled; unchecked then checked."""
    colours = [STATES[0], STATES[2], STATES[1], STATES[3]]
    size = CHECKBOX_SIZE

    def pixel(x, y):
        if y < 1 or y > size or x < 1:
            return (0, 0, 0, 0)
        i, lx = divmod(x - 1, size + 1)
        if i > 7 or lx >= size:
            return (0, 0, 0, 0)
        ly = y - 1
        c = colours[i // 2]
        if lx in (0, size - 1) or ly in (0, size - 1):
            return (230, 230, 240, 255)
        if i % 2 and 4 <= lx <= 11 and 4 <= ly <= 11:
            return CHECK_MARK + (255,)
        return c + (255,)
    png(path, 1 + 8 * (size + 1), size + 2, pixel)


def solid(path, w, h, colour, border=None):
    def pixel(x, y):
        if border and (x in (0, w - 1) or y in (0, h - 1)):
            return border + (255,)
        return colour + (255,)
    png(path, w, h, pixel)


FONT_ATTRS = 'fontName="DejaVu Sans" fontSize="-13"'

MULTI = """<skin>
  <profiles>
    <blueButton texture="buttons\\grid36.png" size="120,30" offset="0,-1">
      <fontN {f} fontColor="255,255,255"/>
      <fontH {f} fontColor="255,255,200"/>
      <fontP {f} fontColor="200,200,200"/>
      <fontD {f} fontColor="170,170,170"/>
    </blueButton>
  </profiles>
  <common>
    <region useAlpha="true" alphaSense="128"/>
    <animation use="true" timerElapse="40"/>
  </common>
  <forms>
    <text_caption pt="20,12" size="300,20" {f} fontColor="255,255,255" transparentBg="true"/>
    <text_step pt="290,14" size="50,18" {f} fontColor="255,255,255" transparentBg="true" align="center"/>
    <sprite_stepbg pt="288,12" img="misc\\stepbg.png"/>
    <text_version pt="20,276" size="150,16" fontName="DejaVu Sans" fontSize="-10" fontColor="200,200,210" transparentBg="true"/>
    <step num="1" img="pages\\page1.png">
      <text pt="20,44" size="360,24" fontName="DejaVu Sans" fontSize="-17" fontBold="700" fontColor="255,255,255" transparentBg="true" text="Choose where to install" func="headline_dest_info"/>
      <text pt="20,74" size="300,20" {f} fontColor="20,30,40" bgColor="235,240,245" borderLR="4,4" text="C:\\Games\\Example" func="folder"/>
      <edit pt="20,100" size="200,22" bgColor="255,255,240" fontColor="0,0,80" func="mbox_edit"/>
      <checkbox pt="20,132" size="220,20" texture="checkbox\\box8.png" text="Portable install" func="checkbox_guest">
        <fontN {f} fontColor="255,255,255"/>
        <fontH {f} fontColor="255,255,160"/>
        <fontP {f} fontColor="255,255,255"/>
        <fontD {f} fontColor="200,200,200"/>
      </checkbox>
      <progress pt="20,164" imgBg="progress\\bg.png" imgBar="progress\\bar.png" func="download_progress"/>
      <spriteRange pt="20,190" imgBg="progress\\rangebg.png" imgBar="progress\\rangebar.png" func="single_install_spriterange_wait"/>
      <sprite pt="330,150" img="misc\\sprite.png" func="mblistbox_sprite_error"/>
      <buttoncheck pt="330,44" texture="buttons\\flag4.png" func="button_lang1">
        <fontD {f}/>
      </buttoncheck>
      <button pt="370,10" texture="buttons\\close4.png" text="buttons\\closelabel.png" func="close"/>
      <buttontext pt="260,240" profile="blueButton" text="Next" func="next"/>
      <buttontext pt="130,240" profile="blueButton" text="Back" func="back"/>
      <buttonicontext pt="20,240" size="100,30" profile="blueButton" textureIcon="buttons\\icon4.png" iconBorder="6" textAlign="right" text="Help" func="portable_help"/>
    </step>
    <step num="2" img="pages\\page2.png" size0="400,220" down="30">
      <text pt="20,44" size="360,24" fontName="DejaVu Sans" fontSize="-17" fontColor="255,255,255" transparentBg="true" text="Downloading" func="headline_download_info"/>
      <progress pt="20,90" imgBg="progress\\bg.png" imgBar="progress\\bar.png" func="download_progress"/>
      <buttontext pt="260,170" profile="blueButton" text="Cancel" func="cancel_download"/>
    </step>
    <step num="3" img="pages\\page3.png" size="360,240">
      <text pt="20,44" size="360,24" fontName="DejaVu Sans" fontSize="-17" fontColor="255,255,255" transparentBg="true" text="Finished" func="headline_download_launch_info"/>
      <buttontext pt="140,240" profile="blueButton" text="Play" func="launch"/>
    </step>
  </forms>
</skin>
""".format(f=FONT_ATTRS)

# The list controls' page, a skin of its own (lists.xml) so the pages above keep their step count.
LISTS = MULTI[:MULTI.index('    <step num="1"')] + """    <step num="1" img="pages\\page1.png">
      <text pt="20,44" size="220,24" fontName="DejaVu Sans" fontSize="-17" fontColor="255,255,255" transparentBg="true" text="Terms" func="headline_terms_info"/>
      <combobox pt="250,40" size="130,100" texture="lists\\combo6.png" textureIconItem="lists\\flags.png" textureIconMain="lists\\flags.png" textOffset="26,0" iconOffsetItem="5,4" iconOffsetMain="5,7" borderColor="120,140,190" func="language">
        <fontD {f} fontColor="30,30,40"/>
        <fontH {f} fontColor="255,255,255"/>
        <fontN {f} fontColor="160,160,160"/>
        <fontP {f} fontColor="255,255,255"/>
      </combobox>
      <listbox pt="20,74" size="330,112" fontName="DejaVu Sans" fontSize="-11" fontColor="230,235,245" func="terms">
        <scroll pt="354,74" imgBtnUpN="lists\\up.png" imgBtnDnN="lists\\down.png" imgBg="lists\\track.png" imgThumb="lists\\thumb.png"/>
      </listbox>
      <listbox pt="20,192" size="200,48" fontName="DejaVu Sans" fontSize="-11" fontColor="230,235,245" fontColorH="255,255,255" imgItemH="lists\\itemh.png" maxCharsInLine="30" func="mblistbox"/>
      <sprite pt="240,192" img="misc\\langimg.png" func="errors"/>
      <text pt="20,246" size="220,18" {f} fontColor="255,255,255" transparentBg="true" text="Click" func="text_clicklaunch"/>
      <buttontext pt="260,258" profile="blueButton" text="Next" func="next"/>
      <buttontext pt="130,258" profile="blueButton" text="Back" func="back"/>
    </step>
  </forms>
</skin>
""".format(f=FONT_ATTRS)

SINGLE = """<skin>
  <common><region useAlpha="false"/></common>
  <forms>
    <step num="1" img="pages\\page3.png">
      <text pt="20,44" size="360,24" fontName="DejaVu Sans" fontSize="-15" fontColor="255,255,255" transparentBg="true" text="Install the game" func="single_install_text_folder"/>
      <progress pt="20,120" imgBg="progress\\bg.png" imgBar="progress\\bar.png" func="single_install_progress"/>
      <buttontext pt="140,240" texture="buttons\\grid36.png" size="120,30" text="Install" func="single_install_button_install">
        <fontD {f} fontColor="255,255,255"/>
      </buttontext>
    </step>
    <step num="2" img="pages\\page1.png">
      <text pt="20,44" size="360,24" fontName="DejaVu Sans" fontSize="-15" fontColor="255,255,255" transparentBg="true" text="Uninstall" func="text_wantuninstall"/>
    </step>
  </forms>
</skin>
""".format(f=FONT_ATTRS)

BROKEN = {
    0: "<skin><common/><forms><step num='1'/></forms></skin>",
    1: "<skin><common><region/></common><forms><text_caption/></forms></skin>",
    3: "<skin><common><region/></common><forms><step num='1' img='pages\\page1.png'/><step img='pages\\page2.png'/></forms></skin>",
    # A sound skin: skin_demo --refuse-class makes the system refuse one control's window.
    4: MULTI,
}


def stacked(path, pieces):
    """Pieces (w, h, colour) stacked vertically on a transparent background, 1 pixel apart."""
    width = max(p[0] for p in pieces) + 2
    height = 1 + sum(p[1] + 1 for p in pieces)
    spans = []
    y = 1
    for w, h, c in pieces:
        spans.append((y, w, h, c))
        y += h + 1

    def pixel(x, yy):
        for top, w, h, c in spans:
            if top <= yy < top + h and 1 <= x <= w:
                return c + (255,)
        return (0, 0, 0, 0)
    png(path, width, height, pixel)


def flags(path):
    """Two 16 x 11 flags side by side: blue with a red cross; black, red and gold bands."""
    def pixel(x, y):
        if not 1 <= y <= 11:
            return (0, 0, 0, 0)
        if 1 <= x <= 16:
            lx, ly = x - 1, y - 1
            return (220, 30, 40, 255) if 6 <= lx <= 9 or 4 <= ly <= 6 else (20, 40, 140, 255)
        if 19 <= x <= 34:
            ly = y - 1
            return (10, 10, 10, 255) if ly < 4 else (220, 0, 0, 255) if ly < 7 else (255, 206, 0, 255)
        return (0, 0, 0, 0)
    png(path, 36, 13, pixel)


def arrow(path, up):
    def pixel(x, y):
        row = (y - 5) if up else (10 - y)
        if 0 <= row < 5 and 7 - row <= x <= 8 + row:
            return (230, 230, 230, 255)
        return (60, 70, 90, 255)
    png(path, 16, 16, pixel)


TERMS = {
    "en": "<h1>Terms of use</h1>" + "".join(
        "<p>Section %d. The player agrees that the game client is installed in the chosen folder "
        "and that updates are downloaded when they appear.</p>" % i for i in range(1, 9)),
    "de": "<h1>Nutzungsbedingungen</h1>" + "".join(
        "<p>Abschnitt %d. Der Spieler stimmt zu, dass der Client im gewählten Ordner installiert "
        "wird und Updates geladen werden, sobald es sie gibt.</p>" % i for i in range(1, 9)),
}
MESSAGES = {
    "en": "<ol><li>disk full</li><li>file in use</li><li>no rights</li></ol>",
    "de": "<ol><li>Datenträger voll</li><li>Datei belegt</li><li>keine Rechte</li></ol>",
}
TEXTS = {
    "en": {50: "Terms", 51: "Click to play", 52: "Next", 53: "Back"},
    "de": {50: "Bedingungen", 51: "Zum Spielen klicken", 52: "Weiter", 53: "Zurück"},
}


def language_tables(out):
    """lang/en.lng and lang/de.lng of the archive, 120 strings each, made by tools/langtable.py."""
    import sys
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
    import langtable
    os.makedirs(os.path.join(out, "lang"), exist_ok=True)
    for code in ("en", "de"):
        strings = ["%s %d" % (code, i) for i in range(120)]
        for number, text in TEXTS[code].items():
            strings[number] = text
        strings[41] = "%d/%d"
        strings[60] = TERMS[code]
        strings[61] = MESSAGES[code]
        with open(os.path.join(out, "lang", code + ".lng"), "wb") as f:
            f.write(langtable.build_table(strings))


def list_images(root):
    os.makedirs(os.path.join(root, "lists"), exist_ok=True)
    stacked(os.path.join(root, "lists", "combo6.png"),
            [(130, 26, (70, 90, 140)), (130, 26, (90, 110, 170)), (130, 26, (40, 60, 110)),
             (130, 26, (110, 110, 110)), (130, 20, (235, 235, 240)), (130, 20, (60, 120, 210))])
    flags(os.path.join(root, "lists", "flags.png"))
    arrow(os.path.join(root, "lists", "up.png"), True)
    arrow(os.path.join(root, "lists", "down.png"), False)
    solid(os.path.join(root, "lists", "track.png"), 16, 80, (35, 40, 50))
    solid(os.path.join(root, "lists", "thumb.png"), 16, 20, (150, 170, 210))
    solid(os.path.join(root, "lists", "itemh.png"), 200, 16, (80, 160, 255))
    solid(os.path.join(root, "misc", "langimg.png"), 40, 40, (40, 80, 200), (255, 255, 255))
    solid(os.path.join(root, "misc", "de_langimg.png"), 40, 40, (255, 206, 0), (10, 10, 10))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--broken", type=int)
    parser.add_argument("--truncated-page", action="store_true",
                        help="page 3's image keeps its PNG header but its pixels are cut off")
    args = parser.parse_args()
    root = os.path.join(args.out, "theme")
    for sub in ("pages", "buttons", "checkbox", "progress", "misc", "fonts", "single"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    page(os.path.join(root, "pages", "page1.png"), 400, 300, (30, 80, 120), (10, 30, 60))
    page(os.path.join(root, "pages", "page2.png"), 400, 300, (90, 50, 110), (30, 20, 50), strip=30)
    page(os.path.join(root, "pages", "page3.png"), 400, 300, (40, 110, 70), (10, 40, 30))
    if args.truncated_page:
        with open(os.path.join(root, "pages", "page3.png"), "r+b") as f:
            f.truncate(120)
    grid36(os.path.join(root, "buttons", "grid36.png"))
    strip4(os.path.join(root, "buttons", "close4.png"), 22, 22, button4)
    strip4(os.path.join(root, "buttons", "closelabel.png"), 12, 12, close_label)
    strip4(os.path.join(root, "buttons", "flag4.png"), 40, 24,
           lambda s, x, y: ((200, 40, 40, 255) if y < 8 else (240, 240, 240, 255) if y < 16 else
                            (40, 40, 200, 255)) if s != 2 else (250, 210, 60, 255))
    strip4(os.path.join(root, "buttons", "icon4.png"), 14, 14,
           lambda s, x, y: (255, 255, 255, 255) if rounded(x, y, 14, 14, 6) else (0, 0, 0, 0))
    checkbox8(os.path.join(root, "checkbox", "box8.png"))
    solid(os.path.join(root, "progress", "bg.png"), 300, 14, (20, 30, 40), (120, 130, 140))
    solid(os.path.join(root, "progress", "bar.png"), 300, 14, (60, 200, 90), (120, 130, 140))
    solid(os.path.join(root, "progress", "rangebg.png"), 200, 8, (20, 30, 40))
    solid(os.path.join(root, "progress", "rangebar.png"), 40, 8, (240, 180, 40))
    solid(os.path.join(root, "misc", "stepbg.png"), 54, 22, (20, 40, 70), (200, 200, 220))
    png(os.path.join(root, "misc", "sprite.png"), 40, 40,
        lambda x, y: (230, 60, 60, 255) if rounded(x, y, 40, 40, 19) else (0, 0, 0, 0))
    list_images(root)
    language_tables(args.out)
    if os.path.exists(FONT):
        shutil.copy(FONT, os.path.join(root, "fonts", "DejaVuSans.ttf"))
    multi = MULTI
    if args.broken is not None:
        multi = BROKEN[args.broken]
    with open(os.path.join(root, "config.xml"), "w") as f:
        f.write(multi)
    with open(os.path.join(root, "single", "config.xml"), "w") as f:
        f.write(SINGLE)
    with open(os.path.join(root, "lists.xml"), "w") as f:
        f.write(LISTS)


if __name__ == "__main__":
    main()
