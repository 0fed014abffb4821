#!/usr/bin/env python3
"""Writes a data file of 16-step samples of about SIZE bytes: python3 make_data_file.py FILE SIZE.

One collection of 500 samples (10 sites, 50 blocks) is made once from a fixed seed and written
again and again under a new collection name, so every label is its own and a gigabyte takes
seconds. Prints the number of samples written.
"""
import random
import sys

SAMPLES_PER_COLLECTION = 500
STEPS = 16


def collection_body(rng):
    lines = []
    for s in range(SAMPLES_PER_COLLECTION):
        if s % 50 == 0:
            lines.append("SIT,%d,12,5,1987, -22,30,15, -47,10,5,650.55,12.25\r\n" % (s // 50))
        if s % 10 == 0:
            lines.append("BLO,\"%d\",12,3,5,180,12.55,3.45,0\r\n" % (s // 10))
        lines.append("AMO,\"%dA\",2.2,11,\"\",\"AF\",%.1f,%.1f,\"\",0,0\r\n"
                     % (s, 360 * rng.random(), 90 * rng.random()))
        intensity = 1e-3 * (1 + rng.random())
        for k in range(STEPS):
            lines.append("LAV,\"%d\",%.1f,%.1f,%.4E\r\n"
                         % (k * 5, 340 + 20 * rng.random(), 30 + 20 * rng.random(), intensity))
            intensity *= 0.8
        lines.append("FIM\r\n")
    return "".join(lines).encode("ascii")


def main():
    name, size = sys.argv[1], int(float(sys.argv[2]))
    body = collection_body(random.Random(7))
    written = 0
    collections = 0
    with open(name, "wb") as out:
        while written < size:
            head = ("COL,\"PB%d\",%d,\"gerado\"\r\n" % (collections, collections)).encode("ascii")
            out.write(head)
            out.write(body)
            written += len(head) + len(body)
            collections += 1
    print(collections * SAMPLES_PER_COLLECTION)


if __name__ == "__main__":
    main()
