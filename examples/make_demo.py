#!/usr/bin/env python3
"""Writes the demo data file DEMO.DAT: two collections of oriented samples with stepwise
alternating-field and thermal demagnetisation.

Each sample carries two components: a soft overprint near the present field, removed by the
first steps, and a characteristic component that decays to the origin at the highest steps.
Measurement noise is a small random vector added to every step. The random generator is
seeded, so the file is the same on every run.

Usage: python3 make_demo.py > DEMO.DAT
"""

import math
import random
import sys

random.seed(19870315)


def vector(declination, inclination, length):
    d, i = math.radians(declination), math.radians(inclination)
    return (length * math.cos(d) * math.cos(i), length * math.sin(d) * math.cos(i),
            length * math.sin(i))


def direction(x, y, z):
    length = math.sqrt(x * x + y * y + z * z)
    declination = math.degrees(math.atan2(y, x)) % 360.0
    inclination = math.degrees(math.asin(z / length)) if length > 0 else 0.0
    return declination, inclination, length


def remaining(level, median, sharpness):
    """Fraction of a component left after a step at level (a smooth unblocking curve)."""
    return 1.0 / (1.0 + (level / median) ** sharpness)


AF_STEPS = [("NRM", 0), ("5", 5), ("10", 10), ("15MT", 15), ("20MT", 20), ("25MT", 25),
            ("30MT", 30), ("40MT", 40), ("50MT", 50), ("60MT", 60), ("70MT", 70),
            ("80MT", 80), ("90MT", 90), ("100MT", 100), ("120MT", 120), ("140MT", 140),
            ("160MT", 160)]
THERMAL_STEPS = [("NRM", 0), ("100C", 100), ("150C", 150), ("200C", 200), ("250C", 250),
                 ("300C", 300), ("350C", 350), ("400C", 400), ("450C", 450), ("500C", 500),
                 ("525C", 525), ("550C", 550), ("560C", 560), ("570C", 570), ("580C", 580),
                 ("590C", 590), ("600C", 600), ("620C", 620), ("650C", 650), ("680C", 680)]


def step_lines(steps, soft, hard, soft_median, hard_median, noise):
    lines = []
    for label, level in steps:
        s = remaining(level, soft_median, 3.0) if level else 1.0
        h = remaining(level, hard_median, 6.0) if level else 1.0
        sx, sy, sz = vector(*soft)
        hx, hy, hz = vector(*hard)
        x = sx * s + hx * h + random.gauss(0, noise)
        y = sy * s + hy * h + random.gauss(0, noise)
        z = sz * s + hz * h + random.gauss(0, noise)
        d, i, m = direction(x, y, z)
        lines.append(f"LAV, {label}, {d:.1f}, {i:.1f}, {m:.3f}")
    return lines


def collection(out, name, number, comment, sites, steps, median_range, characteristic):
    out.append(f'COL, {name}, {number}, "{comment}"')
    for site_number, (day, month, year, latitude, longitude, blocks) in sites.items():
        lat_deg, lat_min, lat_sec = latitude
        lon_deg, lon_min, lon_sec = longitude
        out.append(f"SIT, {site_number}, {day}, {month}, {year}, {lat_deg}, {lat_min}, "
                   f"{lat_sec}, {lon_deg}, {lon_min}, {lon_sec}, "
                   f"{random.uniform(200, 900):.2f}, {random.uniform(-5, 5):.2f}")
        for block, samples in blocks:
            strike = random.randint(0, 359)
            out.append(f"BLO, {block}, {random.randint(1, 4)}, {random.randint(0, 359)}, "
                       f"{random.randint(0, 59)}, {strike}, {random.uniform(0, 30):.2f}, "
                       f"{random.uniform(0, 30):.2f}, 1")
            for sample in samples:
                tag = "XXX" if sample.endswith("X") else random.choice(["B", "B", "C"])
                name_only = sample.rstrip("X")
                out.append(f"AMO, {name_only}, 2.2, 10.8, N, {tag}, "
                           f"{random.randint(0, 360)}, {random.randint(0, 90)}, C, 0, 0")
                count = random.randint(6, min(20, len(steps)))
                chosen = steps[:count]
                hard_dec, hard_inc = characteristic
                hard = (random.gauss(hard_dec, 6), random.gauss(hard_inc, 5),
                        random.uniform(2.0, 9.0))
                soft = (random.gauss(355, 8), random.gauss(-25, 8), hard[2] * random.uniform(0.3, 1.2))
                top_level = chosen[-1][1]
                hard_median = top_level * random.uniform(*median_range)
                soft_median = max(top_level * 0.12, 1.0)
                out.extend(step_lines(chosen, soft, hard, soft_median, hard_median,
                                      hard[2] * 0.01))
                out.append("FIM, 0")


def main():
    out = []
    collection(out, "PB", 1, "Serra do Mar, diques", {
        5: (15, 3, 87, ("-23", 30, 15), ("-46", 10, 5),
            [("12", ["1A", "2A", "3A", "3B", "4A"]), ("13", ["1A", "2A", "2B", "3AX"])]),
        6: (16, 3, 87, ("-23", 31, 40), ("-46", 12, 20),
            [("14", ["1A", "1B", "2A", "3A"]), ("15", ["1A", "2A", "3A", "4A", "5A"])]),
        7: (17, 3, 87, ("-23", 33, 0), ("-46", 15, 45),
            [("16", ["1A", "2AX", "3A", "4A"])]),
    }, AF_STEPS, (0.45, 0.7), (180, 45))
    collection(out, "SR", 2, "Serra Geral, derrames", {
        21: (2, 8, 91, ("-29", 5, 10), ("-51", 20, 0),
             [("1", ["1A", "2A", "3A", "4A"]), ("2", ["1A", "2A", "3A"])]),
        22: (3, 8, 91, ("-29", 7, 55), ("-51", 22, 30),
             [("3", ["1A", "1B", "2A", "3A", "4AX"]), ("4", ["1A", "2A", "3A", "4A"])]),
    }, THERMAL_STEPS, (0.85, 0.95), (10, -40))
    sys.stdout.buffer.write(("\r\n".join(out) + "\r\n").encode("ascii"))


if __name__ == "__main__":
    main()
