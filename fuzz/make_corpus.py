#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets, fuzz/corpus/<target>/, from the demo data file
examples/DEMO.DAT, the hostile fixtures of tests/fixtures/bad_input and a few hand-made records
that reach the corners of the readers (keyword spellings, missing fields, Ctrl-Z, values beyond
their ranges). Each corpus holds a few dozen small files; run it again after changing it:

    python3 fuzz/make_corpus.py
"""

import hashlib
import pathlib
import shutil

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
SAVED = b"\n=$$1=\n"
DATA = b"\n=DATA=\n"

demo = (ROOT / "examples" / "DEMO.DAT").read_bytes()
demo_lines = demo.split(b"\r\n")
fixtures = sorted((ROOT / "tests" / "fixtures" / "bad_input").glob("*.dat"))


def lines(*texts):
    return b"".join(t.encode("latin-1") + b"\r\n" for t in texts)


def head_samples(count):
    """The demo file up to the end of its first `count` samples."""
    seen = 0
    for number, line in enumerate(demo_lines):
        if line.startswith(b"AMO"):
            seen += 1
            if seen > count:
                return b"\r\n".join(demo_lines[:number]) + b"\r\n"
    return demo


WORKED = lines("COL, PB, 1, Serra",
               "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 6.56, -2.25",
               "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
               "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
               "LAV, NRM, 12.5, 45.1, 3.5",
               "LAV, 10, 10.1, 40.2, 2.5",
               "FIM, 0")
WORKED_FIT = b'"PB12-3A"  12.5 -45.6   3.2  "NRM,10"\r\n'

# Data files that reach the corners of the record rules.
SMALL_FILES = [
    WORKED,
    head_samples(1),
    head_samples(3),
    lines("Colecao, ab, 2, c", "bpb, 07, 1,1,1,1,1,1,1", "Amostra, x1, 1,1, n, t, 0,0, s,0,0",
          "lavagem, 5, 10, 20, 1", "", "DIR 1,2 3 \"5\"", "LAV, 10, 350, -80, 0.5", "fim"),
    lines("AMO, 1, 1, 1, n, XXX, 0, 0, s, 0, 0", "LAV, a, 0, 0, 1", "AMO, 2, 1, 1, n, xxx, 0,0,s,0,0",
          "LAV, b, 90, 0, 1", "LAV, c, 0, 90, 1", "FIMX", "LAV, d, 0, -90, 0", "FIM."),
    lines("AMO, 1, 1, 1, n, t, 0, 0, s, 0, 0", *["LAV, %d, %d, %d, %d" % (k, 7 * k, k - 20, k)
                                                  for k in range(1, 41)], "FIM"),
    lines("AMO, one, 1, 1, n, t, 0, 0, s, 0, 0", "LAV, only, 0, 0, 0", "AMO,none,1,1,n,t,0,0,s,0,0",
          "FIM", "AMO, two, 1,1,n,t,0,0,s,0,0", "LAV,1,0,0,1", "LAV,2,0,0,1"),
    lines('"COL" "name" 12 "comment"', "SIT,1,1,1,1,  -12,5,0, -0,30,15, 1e300, 3e38",
          "CIL, 2.50, 1,1,5,1,1,1,1", "BLO,-3,1,1,1,1,1,1,1", "AMO,\"q\"\"x\",1,1,n,t,0,0,s,0,0",
          "LAV,\"a,b\",1d3,-1.5E2,&H1F"),
    lines("BLO, 1e39, 1,1,1,1,1,1,1", "AMO, a, 1,1,n,t,0,0,s,0,0"),
    lines("SIT, 1,1,1,1, 1,1,1, 1,1,1, 3276.7, -3276.9", "AMO,a,1,1,n,t,0,0,s,0,0", "LAV,1,1,1,1"),
    b"AMO, a, 1, 1, n, t, 0, 0, s, 0, 0\nLAV, 1, 2, 3, 4\nFIM\n",
    b"AMO, a, 1, 1, n, t, 0, 0, s, 0, 0\rLAV, 1, 2, 3, 4\rLAV,2,3,4,1e308\rLAV,3,3,4,-1e308\r",
    b"AMO, a, 1, 1, n, t, 0, 0, s, 0, 0\r\nLAV, 1, 2, 3, 4\x1a\r\nLAV, 2, 2, 3, 4\r\n",
    b"AMO, a, 1, 1, n, t, 0, 0, s, 0, 0\r\nLAV, 1, 2, 3",
    b"",
    b"\r\n\r\n\r\n",
]
SMALL_FILES += [path.read_bytes() for path in fixtures]

# Saved-fit files as G writes them, and some that it never writes.
SAVED_FILES = [
    WORKED_FIT,
    WORKED_FIT * 2 + b'"pb12-3a"   1.0   2.0   3.0  "CENTRO"\r\n',
    b'"PB12-1A"  181.2  54.1   2.3  "40MT,50MT,60MT,70MT,80MT,90MT,100MT"\r\n'
    b'"PB12-2A"  182.0  44.0   1.1  "30MT,40MT,CENTRO"\r\n',
    b'"0-A"   1.0   2.0   3.0  ""\r\n"0-1"  10.0  20.0   3.0  "1,2"\x1a',
    b'"X" 1 2 4000 "1"\r\n',
    b'"X"  12.5 -45.6',
    b"",
]


def write(target, name, content):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    digest = hashlib.sha1(content).hexdigest()[:10]
    (folder / f"{name}-{digest}").write_bytes(content)


def field_reader():
    pieces = [b'"COL" "name" 12 "comment"\r\nnext', b"LAV,15,3", b'"AB"  X', b" ab c ,x",
              b"-1.5E2,1d3,12abc,.5,,", b"&H1F &O17 1e400", b"1 2\t3\n4", b" -0,30,15",
              b"a\nb\rc\r\nd\x00e", b"\x1a", b"x" * 200 + b"\x1a" + b"y" * 50]
    pieces += SMALL_FILES[:8] + [path.read_bytes() for path in fixtures]
    for number, piece in enumerate(pieces):
        write("fuzz_field_reader", "seed%02d" % number, bytes([(37 * number) % 256]) + piece)


def catalogue():
    for number, data in enumerate(SMALL_FILES + [demo]):
        saved = SAVED_FILES[number % len(SAVED_FILES)]
        write("fuzz_catalogue", "seed%02d" % number, data + SAVED + saved)


def catalogue_pieces():
    for number, data in enumerate(SMALL_FILES + [demo] + [path.read_bytes() for path in fixtures]):
        write("fuzz_catalogue_pieces", "seed%02d" % number, bytes([(29 * number) % 64]) + data)


RECORD_SCAN_SEEDS = [
    b'AMO,"0A",2.2,11,"","AF",253.1,41.1,"",0,0\r\nLAV,"0",342.1,48.5,1.1941E-03\r\n'
    b'LAV,"5",357.9,34.5,9.5529E-04\r\nLAV,"10",341.9,46.5,7.6423E-04\r\n'
    b'LAV,"15",344.0,33.9,6.1138E-04\r\nFIM\r\n',
    b'LAV,"10",341.4,-40.7,1.6509E-03\r\nLAV,"75",352.9,-31.2,8.0311E-0:\r\n'
    b'LAV,"75",352.9,-31.2,8.0311E-04\rLAV,"7",1,2,3\r\n',
    b'amo,"x",-2.2,+.5,"nota","XXX",1.,0,"C",-0,7\r\nlav,"1",+1.5,-.5,2E\r\n'
    b'LAV, NRM, 12.5, 45.1, 3.5\r\nFIM\r\nFIM\rX',
    b'AMO,"1",1E3,3,"","t",&H1F,5,"",6,7\r\nAMO,"1",2,3,"no\nte","t",4,5,"",6,7\r\n'
    b'LAV,"\xb1\xfa\xff0",1,2,3\r\nLAV,"\xb1\xfa\xff9",1,2,3\r\n',
]


def record_scan():
    """Compact records as the merge writes them, and their neighbours."""
    for number, data in enumerate(RECORD_SCAN_SEEDS + SMALL_FILES[:4]):
        write("fuzz_record_scan", "seed%02d" % number, data)


def loader():
    for number, data in enumerate(SMALL_FILES + [demo]):
        write("fuzz_loader", "seed%02d" % number, data)


def merge():
    cases = [(data, SAVED_FILES[number % len(SAVED_FILES)]) for number, data in
             enumerate(SMALL_FILES)]
    cases += [(WORKED, saved) for saved in SAVED_FILES] + [(head_samples(4), SAVED_FILES[2])]
    # Fits of labels that no sample record carries stay in TORVELIM.$$1.
    cases += [(head_samples(2), b'"PB12-3A"  06.5 -45.6   3.2  "NRM,10"\r\n' + SAVED_FILES[1]),
              (b"", WORKED_FIT)]
    # Fits that name their sample and data file (@HERE@, this one), and hand-over marks: of this
    # data file as it is now (@NOW@: the fits are in it already), of an older content, of another.
    named = b'"PB12-3A"  12.5 -45.6   3.2  "NRM,10" 1 "@HERE@"\r\n'
    cases += [(WORKED, named + b'"PB12-3A"   1.0   2.0   3.0  "1" 2 "@HERE@"\r\n'),
              (WORKED + WORKED, named + b'"PB12-3A"   1.0   2.0   3.0  "1" 2 "@HERE@"\r\n'),
              (WORKED, b'"PB12-3A"   1.0   2.0   3.0  "1" 1 "/elsewhere/B.DAT"\r\n' + named),
              (WORKED, b'"*PLACED" 1 "@HERE@" "@NOW@"\r\n' + named + WORKED_FIT),
              (WORKED, b'"*PLACED" 2 "@HERE@" "1:2:3:4.5"\r\n' + named + WORKED_FIT),
              (WORKED, b'"*PLACED" 1 "/elsewhere/B.DAT" "1:2:3:4.5"\r\n' + WORKED_FIT + named),
              (WORKED, b'"*PLACED" 9 "@HERE@" "@NOW@"\r\n' + named),
              (WORKED, b'"*PLACED" "x" "@HERE@"\r\n')]
    # Saved planes among lines, of this data file, of another, under a mark; and cut short.
    plane = b'"*PLANE"  76.6  10.0  19.4  "NRM,10" 1 "@HERE@" "PB12-3A" 2\r\n'
    cases += [(WORKED, named + plane + WORKED_FIT),
              (WORKED, plane.replace(b"@HERE@", b"/elsewhere/B.DAT") + plane),
              (WORKED, b'"*PLACED" 1 "@HERE@" "@NOW@"\r\n' + plane + named),
              (WORKED, b'"*PLANE"  76.6  10.0  19.4  "NRM,10"\r\n' + named),
              (WORKED + b'"PLA" 1,2 3 4 "A,B"\r\nPLA, x\r\n', plane)]
    for number, (data, saved) in enumerate(cases):
        write("fuzz_merge", "seed%02d" % number, data + SAVED + saved)


def saved_fit_reader():
    named = b'"PB12-3A"  12.5 -45.6   3.2  "NRM,10" 1 "/d/D.DAT"\r\n'
    plane = b'"*PLANE"  76.6  10.0  19.4  "NRM,10" 1 "/d/D.DAT" "pb12-3a" 2\r\n'
    files = SAVED_FILES + [
        named * 3 + plane + WORKED_FIT,
        named.replace(b"/d/D.DAT", b"/e/X.DAT") + plane.replace(b" 2\r\n", b" 2 x\r\n"),
        b'"A-1" 3276.7 -3276.8 -0.0  "T" 0 ""\r"A-1" 3276.8 1.0 1.0 "T"\n',
        b'"A-1",1.0,2.0,3.0,"T",007,"/d/D.DAT",\r\n"A-1" .5 1.25 1E2 "T" &H1 "x"\r\n',
        b'"A\x00-1" 1.0 2.0 3.0 "T\nU"\r\n"A-1" 1.0 2.0 3.0 "T\rU" 2 "/d/D.DAT"\r\n',
        b'"*PLACED" 1 "/d/D.DAT" "1:2:3:4.5"\r\n' + named +
        b'"*REMOVE" 1 1 "/d/D.DAT" "PB12-3A" "%22DIR%22 1"\r\n' + plane[:-3],
    ]
    for number, saved in enumerate(files):
        for read_size in (0, 6, 40, 255):
            write("fuzz_saved_fit_reader", "seed%02d-%d" % (number, read_size),
                  bytes([read_size]) + saved)


def merge_round_trip():
    fit = b'"PB12-3A"  12.5 -45.6   3.2  "NRM,10"\r\n'
    kept = [
        # A free-text note, an unclosed quote, negative block values, quotes in unquoted texts
        # and block minutes of any value: each record survives the rewrite.
        lines("COL, PB, 1, Serra", "Observacao amostra quebrada no transporte",
              "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1", "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
              "LAV, NRM, 12.5, 45.1, 3.5", "FIM, 0"),
        lines("COL, PB, 1, Serra", '"Nota sem fim, 1, 2', "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
              "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "LAV, NRM, 12.5, 45.1, 3.5", "FIM, 0",
              '"', "AMO, 3B, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "FIM"),
        lines("COL, PB, 1, Serra", "BLO, 12, 1, 14, 44, -21.5, 2.44, 4.66, -1",
              "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "FIM"),
        lines('COL, PB, 1, Serra "velha"', 'BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1',
              'AMO, 3A, 2.2, 10.8, 5" core, B", 0, 0, C", 0, 0', "FIM"),
        lines("BLO, 12, 1, 14, -5, 30, 2.44, 4.66, 1", "BLO, 12, 1, 14, 5.5, 30, 2.44, 4.66, 1",
              "COL, PB, 1, x", "BLO, 12, 1, 14, 150, 30, 2.44, 4.66, 1",
              "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0"),
        # Refused: a keyword normalised to AMO would move a step to another sample.
        lines("COL, PB, 1, x", "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
              "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "LAV, NRM, 12.5, 45.1, 3.5",
              "Amostra, 3B, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "LAV, 10, 10.1, 40.2, 2.5", "FIM"),
        WORKED, head_samples(3), demo,
    ]
    cases = [(data, fit) for data in kept]
    cases += [(data, SAVED_FILES[number % len(SAVED_FILES)]) for number, data in
              enumerate(SMALL_FILES)]
    for number, (data, saved) in enumerate(cases):
        write("fuzz_merge_round_trip", "seed%02d" % number, data + SAVED + saved)


def merge_pieces():
    """The files of the round trip, cut into pieces of every size that a first byte gives."""
    fit = b'"PB12-3A"  12.5 -45.6   3.2  "NRM,10"\r\n'
    named = b'"PB12-3A"   1.0   2.0   3.0  "1" 2 "@HERE@"\r\n'
    cases = [WORKED + WORKED + WORKED, head_samples(3), demo,
             (WORKED + WORKED).replace(b"\r\n", b"\r"), WORKED + WORKED[:-2]]
    cases += SMALL_FILES
    for number, data in enumerate(cases):
        head = bytes([(37 * number) % 128, (53 * number) % 256, (11 * number) % 64])
        write("fuzz_merge_pieces", "seed%02d" % number, head + data + SAVED + fit + named)


def key_script():
    scripts = ["ENTER C", "UP DOWN LEFT RIGHT PGUP PGDN SPACE IDLE", "c r g f", "@S1 x",
               "@LOOP", "@MISSING", "SHOT=a.png ENTER SHOT=b.PNG", "SHOT=.png", "SHOT=x.gif",
               "ENTERR", "\t\r\n\f\vA", "", "a b c d e f g h i j k l m n o p q r s t u v w x y z",
               "0 1 2 3 4 5 6 7 8 9 + - * ~ ! \" # $ % & ' ( ) , . : ; < = > ? [ ] ^ _ ` { | }",
               "\x00", "\x7f", "\xe9",
               # Found by fuzzing: a script file that is a folder.
               "@.", "ENTER @. C"]
    for number, script in enumerate(scripts):
        write("fuzz_key_script", "seed%02d" % number, script.encode("latin-1"))


def whole_run():
    sessions = [
        (b"\nC", WORKED, b""),
        (b"\nCRGF", WORKED, b""),
        (b"\nC8\nARG\nRGPF", WORKED, WORKED_FIT),
        (b"C", WORKED, WORKED_FIT),
        (b"\n2\n2\nCRGPRGVRGF", head_samples(3), b""),
        (b"\n6\n3\n9C+-RGAPF", head_samples(3), SAVED_FILES[2]),
        (b"\nC\n\n\n\nAR\x01G\x08", head_samples(2), b""),
        (b"\nCRG", SMALL_FILES[3], b""),
        (b"\n2\nCRGRGPRGF", SMALL_FILES[4], b""),
        (b"\nCPF", SMALL_FILES[5], b""),
        (b"\n2\n2\nCRGPPF", SMALL_FILES[6], b""),
        (b"\n\x07C2RGF", SMALL_FILES[11], b""),
        (b"\nCRGF", SMALL_FILES[9], SAVED_FILES[4]),
        (b"\nCRGF", SMALL_FILES[7], b""),
        (b"\nC", SMALL_FILES[12], SAVED_FILES[3]),
        (b"\nCF", fixtures[0].read_bytes(), b""),
    ]
    for path in fixtures[1:]:
        sessions.append((b"\nC\nRGF", path.read_bytes(), b""))
    # Planes saved with C and saves undone with D.
    sessions += [(b"\nC8\nARCGDF", WORKED, WORKED_FIT), (b"\nC8\nARCDDDGCF", WORKED, b"")]
    for number, (keys, data, saved) in enumerate(sessions):
        write("fuzz_whole_run", "seed%02d" % number, keys + DATA + data + SAVED + saved)


def step_choice():
    """Steps of the step choice: a flag byte (even: 16-bit whole numbers in hundredths, odd: raw
    doubles), then three values a step."""
    import struct

    def whole(points):
        return b"\x00" + b"".join(
            struct.pack("<hhh", *[int(round(c * 100)) for c in p]) for p in points)

    def raw(values):
        return b"\x01" + b"".join(struct.pack("<d", v) for v in values)

    seeds = [
        whole([(3, 1, 2), (2, 0.2, 1.6), (1.6, 0.02, 1.15), (1.21, 0.03, 0.79),
               (0.79, -0.02, 0.61), (0.41, 0.01, 0.4), (0.2, 0, 0.2)]),
        whole([(1 - 0.1 * k, 2 - 0.2 * k, -1 + 0.1 * k) for k in range(9)]),
        whole([(1, 2, 3)] * 5),
        whole([(0, 0, 0)] * 4),
        whole([(1, 1, 1), (-300, 320, -100), (0.2, 0.2, 0.2)]),
        raw([1, 2, 3, 0.5, 1, 1.5, 0.1, 0.2, 0.3, float("nan"), 0, 0]),
        raw([1.7e308, 1.7e308, 0, -1.7e308, 1.7e308, 0, 1.7e308, -1.7e308, 0]),
        raw([1e-310, 0, 0, 2e-310, 0, 0, 3e-310, 1e-310, 0]),
    ]
    for number, seed in enumerate(seeds):
        write("fuzz_step_choice", "seed%02d" % number, seed)


def step_line_pairs():
    """Rests of step and sample lines as a laboratory and the rewrite write them, the same or
    nearly; the first byte picks the keywords."""
    rests = [b'"0",342.1,48.5,1.1941E-03\r\nLAV', b"NRM,1,2\rF", b" NRM, 195.7, 68.2\r\nx",
             b'"5",1,2,3\r', b"\r\nAMO", b"12345678\r\n"]
    rests += [line[4:] + b"\r\nx" for line in demo_lines if line.startswith(b"LAV,")][:4]
    rests += [b'"0A",2.2,11,"","AF",239.3,6.1,"",0,0\r\nLAV',
              b'"0A" 2.2 11 "" "AF",239.3,6.1 "",0,0\r\n']
    number = 0
    for rest in rests:
        for other in (rest, rest[:-3] + b"9" + rest[-2:]):
            write("fuzz_step_line_pairs", "seed%02d" % number,
                  bytes([(5 * number) % 64]) + rest + b"\0" + other)
            number += 1


def imports():
    """The import fixtures of the tests, whole, cut short and with one line doubled."""
    fixtures = ROOT / "tests" / "fixtures" / "import"
    # A .sam file and its specimen files make one input, separated as fuzz_import_cit splits it.
    cit = b"\n=FILE=\n".join((fixtures / "cit" / name).read_bytes()
                                for name in ("BG.sam", "BG04A", "BG04B"))
    for target, contents in [
        ("fuzz_import_jr6", [(p.stem, p.read_bytes()) for p in sorted(fixtures.glob("*.jr6"))]),
        ("fuzz_import_pmd", [(p.stem, p.read_bytes()) for p in sorted(fixtures.glob("*.pmd"))]),
        ("fuzz_import_cit", [("BG", cit)]),
    ]:
        for stem, content in contents:
            write(target, stem, content)
            write(target, stem + "-cut", content[: len(content) // 2])
            first = content.split(b"\n")[0] + b"\n"
            write(target, stem + "-twice", first + content)


if __name__ == "__main__":
    if CORPUS.exists():
        shutil.rmtree(CORPUS)
    field_reader()
    catalogue()
    catalogue_pieces()
    record_scan()
    loader()
    merge()
    saved_fit_reader()
    merge_round_trip()
    merge_pieces()
    key_script()
    whole_run()
    step_choice()
    step_line_pairs()
    imports()
    for folder in sorted(CORPUS.iterdir()):
        print(folder.name, len(list(folder.iterdir())), "files")
