#!/usr/bin/env python3
"""Turns EPD test positions into a test-suite PGN file for "ombrelisk -t".

Every EPD record becomes one game: its position in the FEN tag (SetUp "1"),
the first best move ("bm") as the game's first move and every further best
move as a variation of it, so that any of them solves the test. The White tag
holds the record's id, the Black tag the best moves.

With --check ENGINE GO (repeatable), every position is searched by each
engine through UCI ("go" followed by GO, e.g. "depth 20"), and a position is
kept only when at least one engine's best move is one of its solutions. The
SAN solutions are turned into UCI moves by pgn-extract, an outside reader,
which also rejects a solution that is not a legal move.

  tools/epd2pgn.py --event "Bratko-Kopec" --check stockfish "depth 20" \
      bratko-kopec.epd -o suite.pgn
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile


def parse_epd_line(line):
    """(fen, best moves, id) of one EPD record, or None for a blank line."""
    line = line.strip()
    if not line or line.startswith("#"):
        return None
    fields = line.split(None, 4)
    if len(fields) < 4:
        raise ValueError("EPD record without four position fields: " + line)
    fen = " ".join(fields[:4]) + " 0 1"
    operations = fields[4] if len(fields) > 4 else ""
    best_moves = []
    record_id = ""
    for operation in operations.split(";"):
        operation = operation.strip()
        if not operation:
            continue
        opcode, _, operand = operation.partition(" ")
        operand = operand.strip()
        if opcode == "bm":
            best_moves = operand.split()
        elif opcode == "id":
            record_id = operand.strip('"')
    if not best_moves:
        raise ValueError("EPD record without a best move: " + line)
    return fen, best_moves, record_id


def move_text(fen, moves):
    """The move text: the first move, the others as its variations."""
    black = fen.split()[1] == "b"
    number = "1..." if black else "1."
    text = "%s %s" % (number, moves[0])
    for alternative in moves[1:]:
        text += " (%s %s)" % (number, alternative)
    return text + " *"


def game_text(event, white, black, fen, moves):
    return ('[Event "%s"]\n[White "%s"]\n[Black "%s"]\n[Result "*"]\n[SetUp "1"]\n[FEN "%s"]\n\n%s\n'
            % (event, white, black, fen, move_text(fen, moves)))


def find_pgn_extract():
    """pgn-extract on PATH, else the program that the installed Debian package
    holds (it goes to /usr/games, which not every PATH has); None if neither."""
    program = shutil.which("pgn-extract")
    if program:
        return program
    try:
        listing = subprocess.run(["dpkg", "-L", "pgn-extract"], capture_output=True, text=True).stdout
    except OSError:
        return None
    for path in listing.splitlines():
        if path.endswith("/pgn-extract") and os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    return None


def solutions_as_uci(pgn_extract, records):
    """For each record the set of its solutions as UCI moves (pgn-extract
    drops variations, so every solution goes in a game of its own)."""
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "in.pgn")
        with open(source, "w") as out:
            for index, (fen, moves, _) in enumerate(records):
                for move in moves:
                    out.write(game_text("%d" % index, "?", "?", fen, [move]) + "\n")
        result = subprocess.run([pgn_extract, "-s", "-Wuci", "--nocomments", source],
                                capture_output=True, text=True, check=True)
    uci = [set() for _ in records]
    event = None
    for line in result.stdout.splitlines():
        match = re.match(r'\[Event "(\d+)"\]', line)
        if match:
            event = int(match.group(1))
        elif event is not None and line and not line.startswith("["):
            token = line.split()[0]
            if re.fullmatch(r"[a-h][1-8][a-h][1-8][qrbn]?", token):
                uci[event].add(token)
            event = None
    return uci


class UciEngine:
    def __init__(self, command):
        self.process = subprocess.Popen([command], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        self.send("uci")
        self.wait_for("uciok")

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def wait_for(self, word):
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("engine ended")
            if line.split()[:1] == [word]:
                return line.split()

    def best_move(self, fen, go):
        self.send("ucinewgame")
        self.send("position fen " + fen)
        self.send("isready")
        self.wait_for("readyok")
        self.send("go " + go)
        return self.wait_for("bestmove")[1]

    def close(self):
        self.send("quit")
        self.process.wait(timeout=10)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("epd", nargs="+", help="EPD files")
    parser.add_argument("-o", "--output", help="PGN file to write (default: standard output)")
    parser.add_argument("--event", default="", help="Event tag (default: the EPD file's name)")
    parser.add_argument("--check", nargs=2, action="append", metavar=("ENGINE", "GO"), default=[],
                        help="keep only positions whose solution this engine confirms")
    parser.add_argument("--pgn-extract", help="the pgn-extract program (default: found on PATH or through the"
                        " installed package)")
    arguments = parser.parse_args()

    records = []
    for path in arguments.epd:
        event = arguments.event or os.path.splitext(os.path.basename(path))[0]
        with open(path) as epd:
            for line in epd:
                record = parse_epd_line(line)
                if record is not None:
                    records.append((event,) + record)

    kept = records
    if arguments.check:
        pgn_extract = arguments.pgn_extract or find_pgn_extract()
        if pgn_extract is None:
            sys.exit("--check needs pgn-extract (Debian's package pgn-extract), or name it with --pgn-extract")
        uci = solutions_as_uci(pgn_extract, [r[1:] for r in records])
        engines = [(UciEngine(command), go) for command, go in arguments.check]
        kept = []
        for (event, fen, moves, record_id), solutions in zip(records, uci):
            if len(solutions) != len(moves):
                print("%s: a solution is not legal (%s), dropped" % (record_id, " ".join(moves)), file=sys.stderr)
                continue
            answers = [engine.best_move(fen, go) for engine, go in engines]
            if any(answer in solutions for answer in answers):
                kept.append((event, fen, moves, record_id))
            else:
                print("%s: %s not confirmed (engines: %s), dropped"
                      % (record_id, " ".join(moves), " ".join(answers)), file=sys.stderr)
        for engine, _ in engines:
            engine.close()
        print("%d of %d positions kept" % (len(kept), len(records)), file=sys.stderr)

    text = "\n".join(game_text(event, record_id, "bm " + " ".join(moves), fen, moves)
                     for event, fen, moves, record_id in kept)
    if arguments.output:
        with open(arguments.output, "w") as out:
            out.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
