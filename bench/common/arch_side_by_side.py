"""The 64-bit set's figures beside the 32-bit set's: every TIMES name that both outputs
hold (each name's runs pooled over its passes, as read_times does), in the order of the
32-bit output, with the ratio 64-bit / 32-bit.

    arch_side_by_side.py WIN32_OUTPUT WIN64_OUTPUT [NAME_PREFIX...]

Only names that start with one of the prefixes, when given."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchtools import read_times  # noqa: E402


def names_in_order(path):
    seen = []
    for line in open(path):
        if line.startswith("TIMES "):
            name = line.split()[1]
            if name not in seen:
                seen.append(name)
    return seen


def main():
    win32, win64, prefixes = sys.argv[1], sys.argv[2], tuple(sys.argv[3:])
    t32, t64 = read_times(win32), read_times(win64)
    names = [n for n in names_in_order(win32) if n in t64 and (not prefixes or n.startswith(prefixes))]
    width = max([len(n) for n in names] + [4])
    print(f"  {'case':<{width}} {'win32 ms':>10} {'win64 ms':>10} {'64/32':>7}")
    for n in names:
        print(f"  {n:<{width}} {t32[n]:10.2f} {t64[n]:10.2f} {t64[n] / t32[n]:7.3f}")


if __name__ == "__main__":
    main()
