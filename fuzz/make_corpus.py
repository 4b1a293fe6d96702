#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The seeds are small, valid inputs of each reader (a few KB in all), so that a short run starts from files
that reach deep into the code. Coded image data comes from libtiff itself (through ctypes), the rest is made
here by hand. The tagged-document seeds are written by the target itself:

    ZEM_TAGGED_SEEDS=fuzz/corpus/tagged build/fuzz/fuzz/tagged_fuzz -runs=0

Run from anywhere: fuzz/make_corpus.py
"""
import ctypes
import io
import os
import runpy
import struct
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

tiff = ctypes.CDLL("libtiff.so.6")
tiff.TIFFOpen.restype = ctypes.c_void_p
tiff.TIFFOpen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
tiff.TIFFClose.argtypes = [ctypes.c_void_p]
tiff.TIFFWriteScanline.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_uint32, ctypes.c_uint16]
tiff.TIFFWriteDirectory.argtypes = [ctypes.c_void_p]
tiff.TIFFNumberOfStrips.argtypes = [ctypes.c_void_p]
tiff.TIFFRawStripSize.restype = ctypes.c_int64
tiff.TIFFRawStripSize.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
tiff.TIFFReadRawStrip.restype = ctypes.c_int64
tiff.TIFFReadRawStrip.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_char_p, ctypes.c_int64]
tiff.TIFFSetErrorHandler(None)
tiff.TIFFSetWarningHandler(None)

# Tags and their value types as TIFFSetField takes them (shorts are passed as int).
WIDTH, LENGTH, BITS, COMPRESSION, PHOTOMETRIC, FILL = 256, 257, 258, 259, 262, 266
SAMPLES, ROWS, XRES, YRES, UNIT, SUBFILE = 277, 278, 282, 283, 296, 254
G4, MH, PACKBITS = 4, 2, 32773


def set_field(t, tag, value):
    if tag in (XRES, YRES):
        tiff.TIFFSetField(ctypes.c_void_p(t), ctypes.c_uint32(tag), ctypes.c_double(value))
    elif tag in (WIDTH, LENGTH, ROWS, SUBFILE):
        tiff.TIFFSetField(ctypes.c_void_p(t), ctypes.c_uint32(tag), ctypes.c_uint32(value))
    else:
        tiff.TIFFSetField(ctypes.c_void_p(t), ctypes.c_uint32(tag), ctypes.c_int(value))


def drawing(width, height, seed):
    """A bilevel picture with lines, a box, rows starting black and a black last column."""
    px = [[0] * width for _ in range(height)]
    state = seed
    for y in range(height):
        for x in range(width):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            if (state >> 16) % 23 == 0:
                px[y][x] = 1
        if y % 5 == 0:
            for x in range(width // 3, 2 * width // 3):
                px[y][x] = 1
        if y % 3 == 0:
            px[y][0] = 1
        if y % 7 == 2:
            px[y][width - 1] = 1
    for y in range(height // 4, height // 2):
        px[y][width // 4] = px[y][width // 2] = 1
    return px


def write_tiff(path, pages, compression, big_endian=False, rows_per_strip=0, fill=1, photometric=0):
    t = tiff.TIFFOpen(path.encode(), b"wb" if big_endian else b"wl")
    for px in pages:
        height, width = len(px), len(px[0])
        for tag, value in ((WIDTH, width), (LENGTH, height), (BITS, 1), (SAMPLES, 1),
                           (COMPRESSION, compression), (PHOTOMETRIC, photometric), (FILL, fill),
                           (XRES, 200.0), (YRES, 200.0), (UNIT, 2),
                           (ROWS, rows_per_strip or height)):
            set_field(t, tag, value)
        if len(pages) > 1:
            set_field(t, SUBFILE, 2)
        for y, line in enumerate(px):
            row = bytearray((width + 7) // 8)
            for x, black in enumerate(line):
                if (black != 0) != (photometric == 1):
                    row[x // 8] |= 0x80 >> (x % 8)
            tiff.TIFFWriteScanline(t, bytes(row), y, 0)
        tiff.TIFFWriteDirectory(t)
    tiff.TIFFClose(t)
    with open(path, "rb") as f:
        return f.read()


def raw_strips(path):
    t = tiff.TIFFOpen(path.encode(), b"r")
    data = b""
    for s in range(tiff.TIFFNumberOfStrips(t)):
        size = tiff.TIFFRawStripSize(t, s)
        buf = ctypes.create_string_buffer(size)
        tiff.TIFFReadRawStrip(t, s, buf, size)
        data += buf.raw[:size]
    tiff.TIFFClose(t)
    return data


def coded(px, compression, scratch):
    path = os.path.join(scratch, "coded.tif")
    write_tiff(path, [px], compression)
    return raw_strips(path)


def bmp(width, height, bits, rows, palette=None, core=False):
    """A bitmap file: file header, info (or core) header, colour table and the rows as given."""
    entries = len(palette or [])
    header = (struct.pack("<IHHHH", 12, width, height, 1, bits) if core else
              struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, 0, 2835, 2835, entries, 0))
    table = b"".join(bytes(c[:3]) if core else bytes(c) for c in (palette or []))
    offset = 14 + len(header) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + header + table + rows


def c4(tiles_across, tiles_down, dpi, scratch):
    """A JEDMICS C4 file: 128-byte header, tile directory, 512 x 512 Group 4 tiles."""
    header = bytearray(128)
    struct.pack_into("<IHH", header, 0, 128, 512 * tiles_down - 17, 64 * tiles_across)
    struct.pack_into("<H", header, 38, dpi)
    directory, data = b"", b""
    for n in range(tiles_across * tiles_down):
        px = [[0] * 512 for _ in range(512)]
        for y in range(40 + 20 * n, 60 + 20 * n):
            for x in range(30, 480):
                px[y][x] = 1
        for y in range(512):
            px[y][100 + n] = 1
        tile = coded(px, G4, scratch)
        directory += struct.pack("<HH", 0, len(tile))
        data += tile
    return bytes(header) + directory + data


def cals(px, scratch, dpi="200"):
    """A CALS type 1 raster: 2048 bytes of 128-byte header records, then the Group 4 data."""
    records = [f"srcdocid: fuzz seed", "dstdocid: NONE", "txtfilid: NONE", "figid: NONE",
               "srcgph: NONE", "docls: NONE", "rtype: 1", "rorient: 000,270",
               f"rpelcnt: {len(px[0]):06d},{len(px):06d}", f"rdensty: {dpi}", "notes: NONE"]
    header = b"".join(r.encode().ljust(128, b" ") for r in records).ljust(2048, b" ")
    return header + coded(px, G4, scratch)


EOFB = "000000000001 000000000001"


def bits(text):
    """Bytes from a string of 0 and 1 (blanks ignored), most significant bit first, zero padded."""
    text = text.replace(" ", "")
    text += "0" * (-len(text) % 8)
    return bytes(int(text[i:i + 8], 2) for i in range(0, len(text), 8))


def reversed_bits(data):
    return bytes(int("{:08b}".format(b)[::-1], 2) for b in data)


def fax_input(mode, width, height, data):
    """The fax target's input: a mode byte, the width less one, the height less one, then coded data."""
    return bytes([mode]) + struct.pack("<H", width - 1) + bytes([height - 1]) + data


def pdf(pages):
    """A small PDF with one content stream per page: filled and stroked boxes."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>",
               "<< /Type /Pages /Kids [%s] /Count %d >>" %
               (" ".join("%d 0 R" % (3 + 2 * i) for i in range(len(pages))), len(pages))]
    for i, (w, h, content) in enumerate(pages):
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R >>" %
                       (w, h, 4 + 2 * i))
        objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
    out = "%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += "%d 0 obj\n%s\nendobj\n" % (i + 1, body)
    xref = len(out)
    out += "xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += "".join("%010d 00000 n \n" % o for o in offsets)
    out += "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out.encode()


def zip_archive(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            z.writestr(info, data)
    return buf.getvalue()


def main():
    seeds = {}
    with tempfile.TemporaryDirectory() as scratch:
        page = drawing(48, 20, 7)
        other = drawing(40, 16, 9)
        path = os.path.join(scratch, "seed.tif")
        seeds["tiff"] = {
            "g4_intel.tif": write_tiff(path, [page], G4),
            "g4_motorola_strips.tif": write_tiff(path, [page], G4, big_endian=True, rows_per_strip=6),
            "mh_fill2.tif": write_tiff(path, [page], MH, fill=2),
            "packbits_miniblack.tif": write_tiff(path, [page], PACKBITS, photometric=1, rows_per_strip=8),
            "two_pages.tif": write_tiff(path, [page, other], G4),
        }
        one_strip = 19 << 2  # 20 rows a strip: the page's 20 rows in one
        seeds["fax"] = {
            "g4_one_strip": fax_input(one_strip, 48, 20, coded(page, G4, scratch)),
            "g4_fill2": fax_input(one_strip | 2, 48, 20, reversed_bits(coded(page, G4, scratch))),
            "mh_one_strip": fax_input(one_strip | 1, 48, 20, coded(page, MH, scratch)),
            # Uncompressed mode inside a Group 4 line, its exit, V(0), and the end of the block.
            "g4_uncompressed": fax_input(0, 10, 1, bits("0000001 111 01 001 1 00000001 0 1" + EOFB)),
            # Lines whose first runs are empty: horizontal mode with white 0 and black 0 under a black start.
            "g4_empty_first_runs": fax_input(2 << 2, 8, 3, bits("001 00110101 10 1  001 00110101 0000110111 "
                                                              "0000010 1  1 1" + EOFB)),
        }
        seeds["c4"] = {"one_tile.c4": c4(1, 1, 300, scratch), "two_tiles.c4": c4(2, 1, 0, scratch)}
        seeds["cals"] = {"type1.cal": cals(drawing(64, 24, 3), scratch)}
    grey = [(i, i, i, 0) for i in range(0, 256, 64)]
    seeds["bitmap"] = {
        "mono.bmp": bmp(16, 4, 1, bytes([0xF0, 0x0F, 0, 0, 0x81, 0x42, 0, 0] * 2),
                        [(255, 255, 255, 0), (0, 0, 0, 0)]),
        "grey8.bmp": bmp(4, 2, 8, bytes([0, 1, 2, 3, 3, 2, 1, 0]), grey),
        "rgb24.bmp": bmp(2, 2, 24, bytes([255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0])),
        "core.bmp": bmp(8, 2, 1, bytes([0xAA, 0, 0, 0, 0x55, 0, 0, 0]), [(0, 0, 0), (255, 255, 255)],
                        core=True),
        "argb32.bmp": bmp(2, 1, 32, bytes([1, 2, 3, 4, 5, 6, 7, 8])),
    }
    seeds["pdf"] = {
        "boxes.pdf": pdf([(144, 72, "0 0 0 rg 10 10 50 30 re f 2 w 80 10 50 50 re S")]),
        "two_pages.pdf": pdf([(72, 72, "0.5 g 0 0 72 72 re f"), (100, 50, "1 0 0 RG 5 5 m 95 45 l S")]),
    }
    seeds["ini"] = {
        "tw.ini": b"[Options]\r\nScale to Gray=1\r\nZoom Scale 200=0\r\n\r\n[Colors]\r\n"
                  b"Hot Spot Custom 1=255 0 0\r\n; a comment\r\n[Author]\r\nLast Width=12\r\n",
        "latin1.ini": b"[Titles]\nName=Caf\xe9 \xbd\nEmpty=\n[titles]\nName=second\n",
    }
    seeds["registry"] = {
        "hive.reg": b"REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Zembrix\\Zembrix 6\\Settings]\n"
                    b"\"Name\"=\"value with \\\"quotes\\\"\"\n\"Count\"=dword:0000002a\n"
                    b"\"Blob\"=hex:01,02,ff\n\"List\"=hex(7):61,00,62,00,00,00\n\n"
                    b"[HKEY_CURRENT_USER\\Software\\Zembrix\\Zembrix 6\\Settings\\Sub]\n@=\"default\"\n",
    }
    seeds["zip"] = {
        "two_files.zip": zip_archive([("sheets/A101.txt", b"first sheet\n"), ("readme.txt", b"hello\n")]),
        "folder_only.zip": zip_archive([("empty/", b"")]),
    }
    with open(os.path.join(HERE, "..", "testdata", "zemml", "typed.xml"), "rb") as f:
        typed = f.read()
    seeds["zemml"] = {
        "typed.xml": typed,
        "small.xml": b'<?xml version="1.0" encoding="utf-8" ?>\n<ZEMML version="1.0" title="T &amp; &#13;x" '
                     b'initial_page="-1" zoom_state="FitHeight" print_banner="">\n'
                     b'\t<page src="a.tif;PG2" title="A" id="3" scale="2.00000" color="0a0b0c">\n'
                     b'\t\t<layer title="L" visible="yes">\n\t\t\t<ent_rectangle>\n'
                     b'\t\t\t\t<polygon strokecolor="000000" fillcolor="ffffff" style="button">\n'
                     b'\t\t\t\t\t<coord x="0.00000" y="0.00000" />\n\t\t\t\t\t<coord x="1.00000" y="1.00000" />\n'
                     b'\t\t\t\t</polygon>\n\t\t\t</ent_rectangle>\n\t\t</layer>\n\t</page>\n'
                     b'\t<page src="" title="F" type="Folder">\n\t</page>\n'
                     b'\t<page src="b.tif" indent="2"/>\n</ZEMML>',
    }
    seeds["bidset"] = {
        "three.des": b'"A101.TIF","First Floor","x","BIDSET001\\PLANS.DOC"\r\n;END\r\n'
                     b'"S1.TIF","Division 1","x","BIDSET001\\SPECS.DOC"\r\n;END\r\n'
                     b'"AD1.TIF","Addendum 1","x","BIDSET001\\ADDENDA.DOC"\r\n;END\r\n'
                     b'\x00"04-117","Main Street School","u","06/15/2004","u5","u6","BIDSET7"\r\n',
        "lf.des": b'"P1.TIF","Plan","","J\\sub\\plans.doc"\n\n;END with text\n;END\n;END\n'
                  b'\x00"1","N","","D","","","CODE7"',
    }
    seeds["bearing"] = {
        "letters_first.txt": b"NE 45 30 15",
        "markers.txt": b"n45d30m15se",
        "spaced.txt": b"S 10D W",
        "degree_sign.txt": "N 12\u00b0 30' 15\" E".encode("utf-8"),
        "single_byte_degree.txt": b"S 5\xb0 W",
        "letter.txt": b"N",
    }
    # Secured images: the plain TIFF seeds behind the even first byte that secures them in the target, and
    # one stored file (odd first byte) made the way scripts/keystream-check.py makes them.
    seeds["zsd"] = {"plain_" + name: bytes([6]) + data for name, data in seeds["tiff"].items()}
    keystream = runpy.run_path(os.path.join(HERE, "..", "scripts", "keystream-check.py"))
    with tempfile.TemporaryDirectory() as scratch:
        source, target = os.path.join(scratch, "g4.tif"), os.path.join(scratch, "g4.zsd")
        with open(source, "wb") as f:
            f.write(seeds["tiff"]["g4_intel.tif"])
        keystream["make_zsd"](source, "3FA9C07D", "3", target)
        with open(target, "rb") as f:
            seeds["zsd"]["stored_g4.zsd"] = bytes([1]) + f.read()
    # Signature objects: their plain fields after the header (even first byte).
    def text(tag, value):
        raw = value.encode()
        return tag.encode() + struct.pack("<I", len(raw)) + raw
    picture = seeds["bitmap"][sorted(seeds["bitmap"])[0]]
    seeds["dso"] = {
        "plain_person.dso": bytes([0]) + text("SN", "Pat Lee") + text("CN", "Acme") + text("AD", "1 Road")
                            + text("OI", "Licence 42") + b"SI" + struct.pack("<I", len(picture)) + picture + b"--",
        "plain_unknown_field.dso": bytes([0]) + b"XX" + struct.pack("<I", 3) + b"abc" + text("SN", "A") + b"--",
    }
    seeds["pagelist"] = {
        "exported.txt": b"PAGELIST\r\nsheets/A101.tif A-101 Floor Plan\r\nsheets/A201.tif;PG2 A-201 Elevations\r\n",
        "barred.txt": b"PAGELIST|\r\nplans/a b.tif|Floor Plan\r\nonly-a-file.tif\r\nends-in-bar|\r\n\r\n\n",
        "startup.pgl": b"PAGELIST\r\nplans.tif;PG3<|>Sheet 3\r\n<|>Folder\r\n",
        "tabs.txt": b"PAGELIST\na.tif\tSite\n\n\nb.tif\tRoof \xe9\n",
    }
    seeds["scale_records"] = {
        "preset.txt": b"\x00\x00\x001/4\" = 1', 48.0, 0.25  ,Inches, 1.0,Feet",
        "old_preset.txt": b"\x04\x00\x001 : 96",
        "sum.txt": b"\x01\x09\x02=sum(R[-3]C:R[-1]C)",
        "sumif.txt": b"\x01\x17\x02=sumif(R[-4]C[1]:R[-1]C[1],\"It\"\"em\",R[-4]C:R[-1]C)",
        "symbol.txt": b"\x02\x00\x00Door <Qty=12>",
        "number.txt": b"\x03\x00\x00 20.1168 ",
    }
    # Pointer and request files: the document they name on the first line, then "~" fields.
    seeds["pointer"] = {
        "zempt.txt": b"ZEMPT plans.zemFR\r\n",
        "ordering.txt": b"ZEMPT \"sheets/Job 7.zemFR\"\r\nZEMPLANS~NULL~Job 7~ann~pw~BOOKMARK~A-101~A-201\r\n"
                        b"ADDRESS~https://plans.example.com/order~OPENPAGE~3",
        "collab.txt": b"TWPTR C:\\Plans\\job.zemFR\r\nCOLLAB~P-123",
        "openpage.txt": b"TWDPT /srv/other/job.zemFR\nOPENPAGE~12",
        "escape.txt": b"ZEMPT ../../etc/passwd\r\n",
        "request.txt": b"REQST job.zemFR\r\nCOLLAB~P-123~co-originate~ann~ pass word \r\n",
        "quest.txt": b"QUEST " + bytes((7 * i + 3) & 0xFF for i in range(60)),
    }
    # The hand-over channel: a 4-byte big-endian length, then the path.
    def message(path):
        return struct.pack(">I", len(path)) + path
    seeds["handover"] = {
        "path.bin": message(b"/home/pat/plans/A1234.zemFR"),
        "address.bin": message(b"https://plans.example.com/A1234/A1234.zemFR"),
        "utf8.bin": message("/home/pat/Pl\u00e4ne/Geb\u00e4ude 2.zemFR".encode()),
        "two.bin": message(b"/a.zemFR") + message(b"/b.zemFR"),
        "relative.bin": message(b"plans/a.zemFR"),
        "too_long.bin": struct.pack(">I", 1 << 20) + b"/x",
        "cut.bin": message(b"/home/pat/a.zemFR")[:9],
    }
    # The document type probe: each signature and the types judged by more than the first bytes.
    seeds["probe"] = {
        "tw2000.bin": b"TW2000001234\r\nrest",
        "zx2000_null.bin": b"ZX2000NULL\r\n",
        "twdoc.bin": b"TWDOC\r\n", "twenc.bin": b"TWENC\x00\x01", "twann.bin": b"twann",
        "twptr.bin": b"TWPTR\r\n/a.zemFR", "zempt.bin": b"ZEMPT\r\n/a.zemFR", "reqst.bin": b"REQST",
        "quest.bin": b"QUEST", "updat.bin": b"UPDAT", "xml.bin": b"<?xml version=\"1.0\"?>",
        "comment.bin": b"<!-- a -->", "bidset.bin": b"\"Bid\",\"Set\"", "zip.bin": b"PK\x03\x04\x14\x00",
        "package.bin": b"MZ\x03\x04", "long_code.bin": b"TW200099999999999999",
    }
    # Distribution files, scrambled as scripts/publish-project writes them.
    publish = runpy.run_path(os.path.join(HERE, "..", "scripts", "publish-project"))
    alphabet, key = publish["scrambler_constants"]()
    def descriptor(lines):
        return publish["scramble"]("".join("%s<|>%s\r\n" % pair for pair in lines), alphabet, key).encode("latin-1")
    project = [("Archive", "https://plans.example.com/A1234.zip"), ("Files", "12"), ("Project", "A1234"),
               ("Name", "Fire Station 2"), ("Bid Date", "03/01/2027")]
    seeds["qtdf"] = {
        "project.qtdf": descriptor(project),
        "digest.qtdf": descriptor(project + [("SHA256", "0" * 64)]),
        "escape.qtdf": descriptor([("Archive", "http://x/a.zip"), ("Files", "1"), ("Project", "../../etc")]),
        "short.qtdf": descriptor(project[:2]),
    }
    # Batch files: every command word, and print with all its fields.
    seeds["batch"] = {
        "open_save.txt": b"OpenDoc /jobs/a.zemFR\r\nSetDocTitle Job A\r\nSaveAsZemFR /jobs/b.zemFR\r\nCloseDoc\r\n",
        "append.txt": b"NewDoc\nAppendZemDoc /jobs/a.zemFR\nAppendDocListAsFolders /jobs/list.txt\n"
                      b"SetDocFilename /jobs/c.zemFR\nCreateHotspotMenus\nExitZembrix\n",
        "print.txt": b"OpenPlans \"/jobs/plans set.zemFR\"\nprint,0.5,2,1,0,1-3,5\nprint,,\nOpenDir /jobs\n",
        "open_named.txt": b"OpenSheets /s.zemFR\rOpenAddenda /ad.zemFR\r\r\n  \n",
    }
    # Note texts and the text-shortcut file (an INI file of templates).
    seeds["notes"] = {
        "shortcuts.ini": b"[Default]\r\nasap=asap As soon as possible\r\nsig=<file>signature.txt\r\n"
                         b"nl=first\\nsecond\r\n[Other]\r\nx=y\r\n",
        "escape.ini": b"[T]\nup=<file>../secret.txt\nabs=<file>/etc/passwd\n",
        "braces.txt": b"{\\rtf1 \\b bold} } {{ \\",
        "plain.txt": b"Check the door schedule on A-601 before ordering.",
    }
    # dunmerel's peer: the first byte picks the road and the sink, the rest is the reply.
    ok = b"HTTP/1.0 200 OK\r\nContent-Length: 11\r\nContent-Type: application/zip\r\n\r\nPK\x03\x04archive"
    socks4 = b"\x00\x5a\x00\x50\x7f\x00\x00\x01"
    socks5 = b"\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50"
    seeds["dunmerel_reply"] = {
        "direct_memory.bin": b"\x00" + ok,
        "direct_events.bin": b"\x06" + ok,
        "direct_file.bin": b"\x0c" + ok,
        "no_length.bin": b"\x0c" + b"HTTP/1.0 200 OK\r\n\r\n" + b"x" * 300,
        "not_found.bin": b"\x00" + b"HTTP/1.0 404 Not Found\r\nContent-Length: 3\r\n\r\nno\n",
        "moved.bin": b"\x00" + b"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/b.zip\r\n\r\n",
        "too_long.bin": b"\x00" + b"HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\n",
        "capped.bin": b"\x86" + ok + b"y" * 200,
        "http_proxy.bin": b"\x01" + ok,
        "socks4.bin": b"\x02" + socks4 + ok,
        "socks4a.bin": b"\x03" + socks4 + ok,
        "socks4_refused.bin": b"\x02\x00\x5b\x00\x00\x00\x00\x00\x00",
        "socks5.bin": b"\x04\x05\x00" + socks5 + ok,
        "socks5_login.bin": b"\x05\x05\x02\x01\x00" + socks5 + ok,
        "socks5_domain.bin": b"\x04\x05\x00\x05\x00\x00\x03\x09localhost\x00\x50" + ok,
        "socks5_bad_login.bin": b"\x05\x05\x02\x01\x01",
    }
    total = 0
    for target, files in seeds.items():
        folder = os.path.join(CORPUS, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            total += len(data)
    print("wrote %d seeds, %d bytes, into %s" % (sum(len(f) for f in seeds.values()), total, CORPUS))


if __name__ == "__main__":
    main()
