#!/usr/bin/env python3
"""Runs the perft tool on every position of an EPD file with leaf counts
(";D1 20 ;D2 400 ...") and compares the counts.

Usage: perftsuite.py PERFT EPD [--max-leaves N]
Depths whose expected count exceeds N are skipped (no limit by default).
"""
import argparse
import subprocess
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("perft")
    parser.add_argument("epd")
    parser.add_argument("--max-leaves", type=int, default=0)
    args = parser.parse_args()

    failures = 0
    checked = 0
    started = time.time()
    with open(args.epd) as epd:
        for line in epd:
            if ";" not in line:
                continue
            fen, *counts = [part.strip() for part in line.split(";")]
            for entry in counts:
                label, expected = entry.split()
                depth, expected = int(label[1:]), int(expected)
                if args.max_leaves and expected > args.max_leaves:
                    continue
                result = subprocess.run([args.perft, str(depth), fen],
                                        capture_output=True, text=True, timeout=1800)
                lines = result.stdout.strip().splitlines()
                got = int(lines[-1]) if result.returncode == 0 and lines else None
                checked += 1
                if got != expected:
                    failures += 1
                    print(f"FAIL depth {depth} {fen}: expected {expected}, got {got}")
                    sys.stdout.write(result.stderr)
                else:
                    print(f"ok   depth {depth} {expected:>12} {fen}")
    print(f"{checked - failures}/{checked} counts right in {time.time() - started:.1f} s")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
