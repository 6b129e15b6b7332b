#!/usr/bin/env python3
"""Scripted UCI sessions against the engine binary.

Each session starts the real program in a scratch directory of its own (the
engine writes its log file there), talks to it through pipes with a time-out
on every answer, and checks what comes back: the identity and option lines,
positions and moves, searches by time, depth, nodes and mate length,
infinite and ponder searches, options held back during a search, refused
positions, the end of the dialogue, the clock, and the command line.

    uci_test.py ENGINE [--slow]           the sessions (about a minute)
    uci_test.py ENGINE --soak [CYCLES]    random go/stop/isready/ponderhit/
                                          setoption cycles with four threads
                                          (for the ThreadSanitizer build)
    uci_test.py ENGINE --fuzz [COMMANDS]  random mixes of long lines, mixed
                                          limits, short FENs, malformed move
                                          tokens, options out of range and
                                          stop/isready/ponderhit

When /usr/games/stockfish is installed it serves as an outside oracle for
the legality of every "bestmove" and "ponder" move the sessions see.
"""

import argparse
import os
import queue
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback

MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"
CHECKMATED = "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"
STALEMATED = "7k/8/6QK/8/8/8/8/8 b - - 0 1"
PROMOTION_MATE = "7k/4P3/6K1/8/8/8/8/8 w - - 0 1"  # e7e8q and e7e8r mate
TEN_MOVES = "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 b1c3 g8f6 d2d3 d7d6".split()
KNIGHT_SHUFFLE = ["g1f3", "g8f6", "f3g1", "f6g8"]  # legal again and again from the start
AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"  # as EPD lines write it
COORDINATE_MOVE = re.compile(r"[a-h][1-8][a-h][1-8][qrbn]?\Z")
LONGEST_LINE = 1 << 20  # characters the engine takes in one line

IDENTITY = [
    "id name Ombrelisk 1.3.6 rev.328 Linux ZK",
    "id author Velmarth",
    "option name Hash type spin default 16 min 8 max 4096",
    "option name NalimovPath type string default <empty>",
    "option name NalimovCache type spin default 4 min 1 max 64",
    "option name Ponder type check default true",
    "option name Number Of Threads type spin default 1 min 1 max 4",
    "option name Value Pawn Opening type spin default 88 min 79 max 96",
    "option name Value Pawn Endgame type spin default 112 min 100 max 123",
    "option name Value Knight Opening type spin default 338 min 304 max 371",
    "option name Value Knight Endgame type spin default 352 min 316 max 387",
    "option name Value Bishop Opening type spin default 352 min 316 max 387",
    "option name Value Bishop Endgame type spin default 336 min 302 max 369",
    "option name Value Rook Opening type spin default 484 min 435 max 532",
    "option name Value Rook Endgame type spin default 560 min 504 max 616",
    "option name Value Queen Opening type spin default 990 min 891 max 1089",
    "option name Value Queen Endgame type spin default 1092 min 982 max 1201",
    "option name Value Bishop pair Opening type spin default 52 min 46 max 57",
    "option name Value Bishop pair Endgame type spin default 67 min 60 max 73",
    "option name Threat Limit type spin default 20 min 1 max 600",
    "uciok",
]

# Scaled by --slow (sanitizer builds run several times slower).
SLOWNESS = 1.0
# What a search may overrun its hard limit by: the threads look at the clock
# every few thousand nodes, and the answer has to travel through the pipe.
TIME_MARGIN = 0.15


class Failure(Exception):
    pass


class Oracle:
    """Legal moves as an outside engine counts them (perft 1)."""

    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.cache = {}

    def legal_moves(self, position_command):
        if position_command not in self.cache:
            self.proc.stdin.write(position_command + "\ngo perft 1\n")
            self.proc.stdin.flush()
            moves = set()
            for line in self.proc.stdout:
                line = line.strip()
                if line.startswith("Nodes searched"):
                    break
                if ":" in line:
                    moves.add(line.split(":")[0])
            self.cache[position_command] = moves
        return self.cache[position_command]

    def close(self):
        try:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.flush()
            self.proc.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()


ORACLE = None


class Engine:
    def __init__(self, binary, args=(), env=None):
        self.directory = tempfile.mkdtemp(prefix="ombrelisk-uci-")
        self.proc = subprocess.Popen([binary, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=self.directory, text=True, bufsize=1,
                                     env=env)
        self.lines = queue.Queue()
        self.transcript = []
        self.stderr = []
        self.position = "position startpos"
        threading.Thread(target=self._read_stdout, daemon=True).start()
        threading.Thread(target=self._read_stderr, daemon=True).start()

    def _read_stdout(self):
        for line in self.proc.stdout:
            self.lines.put((time.monotonic(), line.rstrip("\n")))
        self.lines.put((time.monotonic(), None))

    def _read_stderr(self):
        for line in self.proc.stderr:
            self.stderr.append(line)

    def fail(self, message):
        tail = "\n".join(self.transcript[-40:])
        raise Failure(f"{message}\n--- last lines of the dialogue ---\n{tail}")

    def send(self, text):
        if text.startswith("position"):
            self.position = text
        self.transcript.append("> " + (text if len(text) < 200 else text[:200] + "..."))
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()
        return time.monotonic()

    def next_line(self, timeout):
        try:
            stamp, line = self.lines.get(timeout=timeout * SLOWNESS)
        except queue.Empty:
            self.fail(f"no answer within {timeout * SLOWNESS:.1f} s")
        if line is None:
            self.lines.put((stamp, None))
            self.fail("the engine closed its output")
        self.transcript.append("< " + line)
        return stamp, line

    def read_until(self, predicate, timeout):
        """Lines up to and including the first one that satisfies the predicate."""
        deadline = time.monotonic() + timeout * SLOWNESS
        lines = []
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                self.fail(f"the expected line did not come within {timeout * SLOWNESS:.1f} s")
            stamp, line = self.next_line(remaining / SLOWNESS)
            lines.append(line)
            if predicate(line):
                return stamp, lines

    def lines_during(self, seconds):
        """Every line that arrives within the given time."""
        deadline = time.monotonic() + seconds
        lines = []
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return lines
            try:
                _, line = self.lines.get(timeout=remaining)
            except queue.Empty:
                return lines
            if line is None:
                self.lines.put((time.monotonic(), None))
                return lines
            self.transcript.append("< " + line)
            lines.append(line)

    def bestmove(self, timeout):
        """The next "bestmove" line: (arrival time, move, ponder move, info lines before it)."""
        stamp, lines = self.read_until(lambda line: line.startswith("bestmove"), timeout)
        words = lines[-1].split()
        if len(words) not in (2, 4) or (len(words) == 4 and words[2] != "ponder"):
            self.fail(f"malformed line '{lines[-1]}'")
        move = words[1]
        ponder = words[3] if len(words) == 4 else None
        self.check_legal(move, ponder)
        return stamp, move, ponder, lines[:-1]

    def check_legal(self, move, ponder):
        if ORACLE is None or move == "0000":
            return
        legal = ORACLE.legal_moves(self.position)
        if move not in legal:
            self.fail(f"bestmove {move} is not legal after '{self.position}' (legal: {sorted(legal)})")
        if ponder is not None:
            after = self.position + (" " if " moves " in self.position else " moves ") + move
            if ponder not in ORACLE.legal_moves(after):
                self.fail(f"ponder {ponder} is not legal after '{after}'")

    def sync(self, timeout=2.0):
        """isready answered by readyok; returns the lines before it."""
        self.send("isready")
        _, lines = self.read_until(lambda line: line == "readyok", timeout)
        return lines[:-1]

    def no_bestmove_for(self, seconds):
        for line in self.lines_during(seconds):
            if line.startswith("bestmove"):
                self.fail(f"'{line}' came while the report is held")

    def log(self):
        try:
            with open(os.path.join(self.directory, "ombrelisk.log")) as log:
                return log.read()
        except OSError:
            return ""

    def finish(self, timeout=2.0):
        """Waits for the program to end; returns its exit code."""
        try:
            code = self.proc.wait(timeout=timeout * SLOWNESS)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            self.fail(f"the engine did not end within {timeout * SLOWNESS:.1f} s")
        return code

    def quit(self):
        try:
            self.send("quit")
        except OSError:
            pass
        code = self.finish()
        if code != 0:
            self.fail(f"exit code {code} after quit")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.directory, ignore_errors=True)


def expect(engine, condition, message):
    if not condition:
        engine.fail(message)


def score_of(info_line):
    words = info_line.split()
    if "score" not in words:
        return None
    i = words.index("score")
    return " ".join(words[i + 1:i + 3])


def field(info_line, name):
    words = info_line.split()
    return int(words[words.index(name) + 1]) if name in words else None


def pv_lines(lines):
    return [line for line in lines if line.startswith("info depth") and " pv " in line]


def read_as_match_runner(line):
    """An info line read the way match runners and GUIs read it: the score is
    the token after "score" (with its number), the line is every token after
    "pv"."""
    words = line.split()
    i = words.index("score")
    score = (words[i + 1], int(words[i + 2]))
    moves = words[words.index("pv") + 1:]
    return score, moves


def shuffle_moves(count):
    return [KNIGHT_SHUFFLE[i % 4] for i in range(count)]


def white_moved(move):
    """In the test positions here, White's men stand on ranks 1 to 4 and
    Black's on ranks 5 to 8."""
    return move[1] in "1234"


# --- Sessions -------------------------------------------------------------------

def session_identity_and_silence(engine):
    engine.send("uci")
    _, lines = engine.read_until(lambda line: line == "uciok", 2)
    expect(engine, lines == IDENTITY, "the uci answer differs:\n" + "\n".join(lines))
    # Nothing answers a blank line, another letter case, or an unknown word.
    for text in ["", "   ", "\t", "UCI", "Uci", "ISREADY", "xyzzy", "{go} now"]:
        engine.send(text)
    expect(engine, engine.sync() == [], "an answer to a blank or unknown command")
    # "stop" before any search, and "ponderhit" without a search.
    engine.send("stop")
    engine.read_until(lambda line: line == "readyok", 2)
    engine.send("ponderhit")
    expect(engine, engine.sync() == [], "an answer to ponderhit without a search")
    # Long lines are taken whole: an option value of 20000 characters and a
    # FEN text of 600 (refused with one info string) answer nothing else.
    engine.send("setoption name NalimovPath value " + "a" * 20000)
    engine.send("position fen " + "8/" * 200 + " moves " + "e2e4 " * 3000)
    lines = engine.sync(5)
    expect(engine, len(lines) == 1 and lines[0].startswith("info string"), f"unexpected answers {lines}")
    engine.send("uci")
    _, lines = engine.read_until(lambda line: line == "uciok", 2)
    expect(engine, lines == IDENTITY, "the second uci answer differs")
    engine.quit()


def session_positions_and_moves(engine):
    cases = [
        # (position, what the side to move's answer must be, the position as the oracle gets it)
        ("position startpos moves e2e4 e7e5", "white", None),
        ("position startpos moves e2e4 e2e4", "black", "position startpos moves e2e4"),  # the second is refused
        ("position startpos moves e2e4 e7e5 xyz d2d4", "white", "position startpos moves e2e4 e7e5"),
        ("position startpos moves", "white", "position startpos"),
        ("position fen " + PROMOTION_MATE + " moves e7e8q", "mated", None),
        ("position fen " + PROMOTION_MATE + " moves e7e8Q", "mated", None),
        ("position fen " + PROMOTION_MATE + " moves e7e8n", "h8g8", None),  # a knight: the king's only move
        # Without a promotion piece the move is refused and White moves.
        ("position fen " + PROMOTION_MATE + " moves e7e8", "promote", "position fen " + PROMOTION_MATE),
        ("position fen " + PROMOTION_MATE + " moves e7e8x", "promote", "position fen " + PROMOTION_MATE),
        ("position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1 e8d8", "white", None),
    ]
    white_ranks = {"1", "2", "3", "4"}  # where White's men stand in these positions
    for command, answer, effective in cases:
        engine.send(command)
        engine.position = effective or command
        engine.send("go depth 3")
        _, move, _, infos = engine.bestmove(5)
        if answer == "mated":
            expect(engine, move == "0000", f"{command}: {move} instead of 0000")
            expect(engine, score_of(pv_lines(infos)[-1]) == "mate -0", "a mated side reports mate -0")
        elif answer == "promote":
            expect(engine, move in ("e7e8q", "e7e8r"), f"{command}: {move}, not the mating promotion")
        elif answer in ("white", "black"):
            if ORACLE is None:
                rank = move[1]
                expect(engine, (rank in white_ranks) == (answer == "white"), f"{command}: {move} is no {answer} move")
        else:
            expect(engine, move == answer, f"{command}: {move} instead of {answer}")
    engine.quit()


def session_new_game_rule(engine):
    def new_games():
        engine.sync()
        return [line for line in engine.log().splitlines() if line.startswith("New game")]

    moves = lambda count: "position startpos moves " + " ".join(TEN_MOVES[:count])
    engine.send(moves(1))  # 1 < 1000 - 1
    expect(engine, new_games() == ["New game: 1 moves after 1000."], "the first position is a new game")
    engine.send(moves(10))
    engine.send(moves(9))  # one move less: the same game (a move taken back)
    engine.send(moves(10))
    expect(engine, len(new_games()) == 1, "9 moves after 10 are the same game")
    engine.send(moves(8))  # two less: a new game
    expect(engine, new_games()[-1:] == ["New game: 8 moves after 10."], "8 moves after 10 are a new game")
    engine.send("position startpos")  # without moves: neither the rule nor the count
    engine.send("position fen " + MATE_IN_ONE)
    expect(engine, len(new_games()) == 2, "a position without moves started a game")
    engine.send(moves(7))  # 7 = 8 - 1: the same game, so the count of 8 was kept
    expect(engine, len(new_games()) == 2, "the count of 8 was not kept")
    engine.send("position startpos moves e2e4 e7e8")  # the refused second move does not count
    expect(engine, new_games()[-1:] == ["New game: 1 moves after 7."], "the refused move was counted")
    engine.quit()


def session_mate_in_one(engine):
    for command in ["go movetime 1000", "go mate 1", "go mate 2", "go mate 0", "go mate -5", "go depth 20",
                    "go wtime 60000 btime 60000"]:
        engine.send("position fen " + MATE_IN_ONE)
        sent = engine.send(command)
        stamp, move, _, infos = engine.bestmove(3)
        expect(engine, move == "a1a8", f"{command}: {move} instead of a1a8")
        expect(engine, any(score_of(line) == "mate 1" for line in pv_lines(infos)), f"{command}: no 'score mate 1'")
        expect(engine, stamp - sent < 0.5 * SLOWNESS, f"{command}: {stamp - sent:.2f} s for a mate in one")
    # A mate search that finds no mate still answers a legal move.
    engine.send("position startpos")
    engine.send("go mate 2")
    _, move, _, _ = engine.bestmove(10)
    expect(engine, move != "0000", "no move from a mate search without a mate")
    engine.quit()


def session_no_legal_moves(engine):
    for fen, score in [(CHECKMATED, "mate -0"), (STALEMATED, "cp 0")]:
        for command in ["go movetime 1000", "go depth 4", "go mate 2", "go", "go nodes 100", "go infinite",
                        "go ponder"]:
            engine.send("position fen " + fen)
            sent = engine.send(command)
            if command in ("go infinite", "go ponder"):
                engine.no_bestmove_for(0.2)
                engine.send("stop")
            stamp, move, _, infos = engine.bestmove(2)
            expect(engine, move == "0000", f"{fen} {command}: {move}")
            expect(engine, len(infos) >= 1 and infos[-1].startswith("info depth"), "no info line before it")
            expect(engine, score_of(infos[-1]) == score, f"{fen}: score '{score_of(infos[-1])}', not '{score}'")
            expect(engine, stamp - sent < 0.7 * SLOWNESS, f"{command}: {stamp - sent:.2f} s")
    engine.quit()


def session_depth_and_nodes(engine):
    engine.send("position startpos")
    engine.send("go depth 5")
    _, move, _, infos = engine.bestmove(10)
    depths = [field(line, "depth") for line in pv_lines(infos)]
    expect(engine, max(depths) == 5 and depths[-1] == 5, f"depths {depths}")

    # Every limit applies: a clock of 1 ms ends it after the first iteration,
    # long before depth 6.
    engine.send("position startpos moves e2e4")
    engine.send("go depth 6 wtime 1 btime 1")
    _, move, _, infos = engine.bestmove(10)
    expect(engine, field(pv_lines(infos)[-1], "depth") == 1, "a clock of 1 ms searched beyond the first iteration")

    engine.send("position startpos")
    engine.send("go nodes 20000")
    _, move, _, infos = engine.bestmove(10)
    nodes = field(pv_lines(infos)[-1], "nodes")
    expect(engine, 0 < nodes <= 20000, f"{nodes} nodes for 'go nodes 20000'")
    expect(engine, nodes >= 15000, f"the search ended after {nodes} of 20000 nodes")
    engine.quit()


def session_infinite(engine, measurements):
    engine.send("position startpos")
    engine.send("go infinite")
    engine.no_bestmove_for(1.0)
    sent = engine.send("isready")
    stamp, _ = engine.read_until(lambda line: line == "readyok", 1)
    measurements.setdefault("isready during a search", []).append(stamp - sent)
    expect(engine, stamp - sent < 0.2 * SLOWNESS, f"isready during a search took {stamp - sent:.2f} s")
    sent = engine.send("stop")
    stamp, move, _, _ = engine.bestmove(1)
    measurements.setdefault("stop of an infinite search", []).append(stamp - sent)
    expect(engine, stamp - sent < 0.3 * SLOWNESS, f"stop took {stamp - sent:.2f} s")
    engine.send("stop")  # the report is sent: readyok
    expect(engine, engine.lines_during(0.2 * SLOWNESS)[-1:] == ["readyok"], "a second stop did not answer readyok")

    # A search that ends by itself (a proven mate) still waits for "stop";
    # "ponderhit" does not release it.
    engine.send("position fen " + MATE_IN_ONE)
    engine.send("go infinite")
    engine.no_bestmove_for(0.6)
    engine.send("ponderhit")
    expect(engine, not any(line.startswith("bestmove") for line in engine.sync()), "ponderhit released it")
    sent = engine.send("stop")
    stamp, move, _, _ = engine.bestmove(1)
    expect(engine, move == "a1a8" and stamp - sent < 0.2 * SLOWNESS, f"{move} after {stamp - sent:.2f} s")
    engine.send("stop")
    expect(engine, engine.lines_during(0.2 * SLOWNESS)[-1:] == ["readyok"], "the report was sent twice")

    # Depth-limited infinite analysis also waits.
    engine.send("position startpos")
    engine.send("go infinite depth 2")
    engine.no_bestmove_for(0.4)
    engine.send("stop")
    engine.bestmove(1)
    engine.quit()


def session_ponder(engine):
    # Ponder hit: the target of 2000 ms on the clock has long passed, so the
    # search ends at once.
    engine.send("position startpos moves e2e4 e7e5")
    engine.send("go ponder wtime 2000 btime 2000")
    engine.no_bestmove_for(0.6)
    sent = engine.send("ponderhit")
    stamp, _, _, _ = engine.bestmove(1)
    expect(engine, stamp - sent < 0.3 * SLOWNESS, f"ponderhit took {stamp - sent:.2f} s")
    engine.send("ponderhit")  # nothing is owed any more
    expect(engine, engine.sync() == [], "a second ponderhit answered")

    # Ponder miss: "stop" ends it at once.
    engine.send("position startpos moves e2e4 c7c5")
    engine.send("go ponder movetime 1000")
    engine.no_bestmove_for(0.3)
    sent = engine.send("stop")
    stamp, _, _, _ = engine.bestmove(1)
    expect(engine, stamp - sent < 0.3 * SLOWNESS, f"stop while pondering took {stamp - sent:.2f} s")

    # A ponder search that ends by itself holds its report for "ponderhit"
    # or "stop", and sends it once.
    for release in ["ponderhit", "stop"]:
        engine.send("position fen " + MATE_IN_ONE)
        engine.send("go ponder movetime 1000")
        engine.no_bestmove_for(0.5)
        sent = engine.send(release)
        stamp, move, _, infos = engine.bestmove(1)
        expect(engine, move == "a1a8" and stamp - sent < 0.2 * SLOWNESS, f"{release}: {move}")
        expect(engine, score_of(infos[-1]) == "mate 1", "the held report lost its info line")
        engine.send(release)
        lines = engine.sync()
        expect(engine, not any(line.startswith("bestmove") for line in lines), f"a second report after {release}")

    # "ponderhit" during a search that is not pondering changes nothing.
    engine.send("position startpos")
    sent = engine.send("go movetime 1000")
    time.sleep(0.2)
    engine.send("ponderhit")
    stamp, _, _, _ = engine.bestmove(2)
    expect(engine, stamp - sent > 0.8, f"ponderhit ended a normal search after {stamp - sent:.2f} s")

    # A new "go" after a held ponder report sends that report first.
    engine.send("position fen " + MATE_IN_ONE)
    engine.send("go ponder")
    engine.no_bestmove_for(0.4)
    engine.send("position startpos")
    engine.send("go depth 2")
    _, lines = engine.read_until(lambda line: line.startswith("bestmove"), 2)
    expect(engine, lines[-1].startswith("bestmove a1a8"), "the held report was not sent first")
    engine.bestmove(3)
    engine.quit()


def session_options_during_search(engine):
    def hash_messages():
        engine.sync()
        return [line for line in engine.log().splitlines() if "Hash" in line]

    engine.send("setoption name Hash value 32")  # no search: at once
    expect(engine, hash_messages() == ["Hash table set to 32 MB."], "Hash was not applied at once")
    engine.send("position startpos")
    engine.send("go infinite")
    engine.send("setoption name Hash value 128")
    engine.send("setoption name Hash value 64")  # the later value replaces the earlier
    messages = hash_messages()
    expect(engine, len(messages) == 3 and "waits" in messages[1] and "waits" in messages[2],
           f"Hash was not held back: {messages}")
    engine.send("stop")
    engine.bestmove(1)
    expect(engine, len(hash_messages()) == 3, "the held-back Hash was applied before the next go")
    engine.send("go depth 2")
    engine.bestmove(3)
    messages = hash_messages()
    expect(engine, messages[3:] == ["Hash table set to 64 MB."], f"the next go applied {messages[3:]}")
    # Threads, cache and value options during a search do not disturb it.
    engine.send("go movetime 300")
    for line in ["setoption name Number Of Threads value 3", "setoption name NalimovCache value 8",
                 "setoption name Value Pawn Endgame value 120", "setoption name Threat Limit value 700",
                 "setoption name Ponder value false"]:
        engine.send(line)
    engine.bestmove(2)
    engine.send("go movetime 300")
    engine.bestmove(2)
    engine.quit()


def session_refused_positions(engine):
    for fen in ["this is no fen", "8/8/8/8/8/8/8/8 w - - 0 1", "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", "",
                "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1 moves e2e4", "k" * 400]:
        engine.send("position fen " + fen)
        _, line = engine.next_line(1)
        expect(engine, line.startswith("info string "), f"no info string for '{fen[:40]}'")
        for command in ["go movetime 1000", "go depth 3", "go infinite", "go ponder"]:
            sent = engine.send(command)
            stamp, move, _, infos = engine.bestmove(1)
            expect(engine, move == "0000" and infos == [], f"{command} on a refused position: {infos} {move}")
            expect(engine, stamp - sent < 0.2 * SLOWNESS, f"{command} took {stamp - sent:.2f} s")
        engine.send("stop")  # nothing is owed
        expect(engine, engine.lines_during(0.2 * SLOWNESS)[-1:] == ["readyok"], "stop after 0000")
    # The next accepted position searches again.
    engine.send("position startpos moves d2d4")
    engine.send("go depth 2")
    _, move, _, _ = engine.bestmove(3)
    expect(engine, move != "0000", "no search after an accepted position")
    engine.quit()


def session_info_lines_for_match_runners(engine):
    runs = [("position startpos", "go movetime 1000"), ("position startpos moves e2e4 e7e5 g1f3", "go depth 7"),
            ("position fen " + MATE_IN_ONE, "go depth 4"), ("position fen " + PROMOTION_MATE, "go depth 3"),
            ("position fen " + CHECKMATED, "go depth 3")]
    for position, command in runs:
        engine.send(position)
        engine.send(command)
        _, move, _, infos = engine.bestmove(3)
        lines = pv_lines(infos)
        expect(engine, lines, f"{command}: no line with a pv")
        for line in lines:
            words = line.split()
            expect(engine, [words[i] for i in (0, 1, 3, 5, 7, 9, 12, 14)] ==
                   ["info", "depth", "seldepth", "time", "nodes", "score", "tbhits", "pv"],
                   f"fields out of their order: '{line}'")
            (kind, _), moves = read_as_match_runner(line)
            expect(engine, kind in ("cp", "mate"), f"score '{kind}' in '{line}'")
            expect(engine, len(moves) <= 8 and all(COORDINATE_MOVE.match(m) for m in moves),
                   f"a pv token that is no move: '{line}'")
            if ORACLE is not None and moves:
                expect(engine, moves[0] in ORACLE.legal_moves(engine.position), f"illegal first pv move: '{line}'")
        score, moves = read_as_match_runner(lines[-1])
        if move == "0000":
            expect(engine, moves == [] and score == ("mate", 0), f"mated: '{lines[-1]}'")
        else:
            expect(engine, moves[:1] == [move], f"bestmove {move} is not the line's first move: '{lines[-1]}'")
        if position.endswith(MATE_IN_ONE) or position.endswith(PROMOTION_MATE):
            expect(engine, score == ("mate", 1), f"no mate in one read from '{lines[-1]}'")
    engine.quit()


def session_long_lines(engine):
    # 1634 moves in 8193 characters: the last move is played.
    moves = shuffle_moves(1632) + ["e2e4", "e7e5"]
    command = "position startpos moves " + " ".join(moves)
    expect(engine, len(command) == 8193, f"the line has {len(command)} characters")
    engine.send(command)
    engine.send("go depth 2")
    _, move, _, _ = engine.bestmove(10)
    expect(engine, white_moved(move), f"{move}: the last of 1634 moves was not played")

    # A long line that ends in "quit" is a position whose move list ends there.
    command = "position startpos moves " + " ".join(shuffle_moves(3001)) + " quit"
    engine.send(command)
    engine.position = command[:-5]
    expect(engine, engine.sync(5) == [], "answers to a long position line")
    engine.send("go depth 2")
    _, move, _, _ = engine.bestmove(10)
    expect(engine, not white_moved(move), f"{move}: not Black's answer after 3001 moves")

    # Beyond the longest line: refused whole with one info string; a refused
    # position is no position to search.
    command = "position startpos moves " + " ".join(shuffle_moves(LONGEST_LINE // 5 + 10))
    expect(engine, len(command) > LONGEST_LINE, "the line is not long enough")
    engine.send(command)
    lines = engine.sync(10)
    expect(engine, len(lines) == 1 and lines[0].startswith("info string"), f"answers {lines}")
    for go in ["go depth 2", "go movetime 1000"]:
        sent = engine.send(go)
        stamp, move, _, infos = engine.bestmove(2)
        expect(engine, move == "0000" and infos == [], f"{go} after a refused line: {infos} {move}")
        expect(engine, stamp - sent < 0.2 * SLOWNESS, f"{go} took {stamp - sent:.2f} s")
    # Any other command so long: nothing of it runs, "quit" at its end neither.
    engine.send("isready " + "x " * (LONGEST_LINE // 2) + "quit")
    lines = engine.sync(10)
    expect(engine, len(lines) == 1 and lines[0].startswith("info string"), f"answers {lines}")
    # A line of exactly the longest length is taken.
    engine.send("position startpos moves e2e4" + " " * (LONGEST_LINE - 28))
    engine.position = "position startpos moves e2e4"
    expect(engine, engine.sync(10) == [], "a line of the longest length was refused")
    engine.send("go depth 2")
    _, move, _, _ = engine.bestmove(10)
    expect(engine, not white_moved(move), f"{move}: e2e4 was not played")
    engine.quit()


def session_short_fens(engine):
    for fen in [AFTER_E4, AFTER_E4 + " 0"]:
        for moves, black in [("", True), (" moves e7e5", False)]:
            engine.send("position fen " + fen + moves)
            engine.position = "position fen " + AFTER_E4 + " 0 1" + moves
            expect(engine, engine.sync() == [], f"'{fen}' was refused")
            engine.send("go depth 3")
            _, move, _, _ = engine.bestmove(5)
            expect(engine, white_moved(move) != black, f"'{fen}{moves}': {move} is not the right side's move")
    engine.quit()


def session_move_tokens(engine):
    cases = [("position startpos moves e2e4x", "position startpos"),
             ("position startpos moves e2e4e2e4", "position startpos"),
             ("position startpos moves e2e4 " + "e7e5" * 3000, "position startpos moves e2e4"),
             ("position startpos moves e2e4 e7e5k g8f6", "position startpos moves e2e4"),
             ("position startpos moves e2e4 e7e5 g1f3q", "position startpos moves e2e4 e7e5")]
    for command, effective in cases:
        engine.send(command)
        engine.position = effective
        engine.send("go depth 2")
        _, move, _, _ = engine.bestmove(5)
        white_to_move = len(effective.split()[3:]) % 2 == 0
        expect(engine, white_moved(move) == white_to_move, f"'{command[:60]}': {move} is the wrong side's move")
    engine.quit()


def session_spin_options_clamped(engine):
    def cache_messages():
        engine.sync()
        return [line for line in engine.log().splitlines() if line.startswith("Tablebase cache")]

    for value, megabytes in [("4096", 64), ("65", 64), ("64", 64), ("0", 4), ("-5", 1), ("8", 8)]:
        engine.send(f"setoption name NalimovCache value {value}")
        expect(engine, cache_messages()[-1:] == [f"Tablebase cache set to {megabytes} MB."],
               f"NalimovCache {value}: {cache_messages()[-1:]}")
    engine.send("setoption name Threat Limit value 2000")
    engine.send("setoption name Number Of Threads value 9")
    engine.send("position startpos")
    engine.send("go depth 3")
    engine.bestmove(5)
    engine.quit()


def session_every_limit_applies(engine, measurements):
    # (position, command, the first limit to be reached in seconds)
    runs = [("position startpos", "go wtime 500 btime 500 depth 30", 0.5),
            ("position startpos moves e2e4", "go wtime 500 btime 500 depth 30", 0.5),
            ("position startpos", "go depth 64 movetime 500", 0.5),
            ("position startpos", "go nodes 100000000 movetime 300", 0.3),
            ("position startpos", "go mate 6 movetime 500", 0.5),
            ("position startpos", "go mate 8 wtime 1000 btime 1000", 1.0)]
    engine.sync(5)  # the start-up has ended: the clock runs from "go" on
    for position, command, limit in runs:
        engine.send(position)
        sent = engine.send(command)
        stamp, move, _, _ = engine.bestmove(limit + 5)
        elapsed = stamp - sent
        measurements.setdefault(command, []).append(elapsed)
        expect(engine, move != "0000", f"'{command}': no move")
        expect(engine, elapsed <= limit + TIME_MARGIN * SLOWNESS,
               f"'{command}' answered after {elapsed:.3f} s (limit {limit:.3f} s)")
    # The limits that come first here: depth and nodes, long before the clock.
    for command, depth, nodes in [("go depth 3 movetime 5000", 3, None), ("go depth 4 wtime 60000 btime 60000", 4, None),
                                  ("go nodes 30000 movetime 5000", None, 30000),
                                  ("go nodes 30000 wtime 60000 btime 60000", None, 30000)]:
        engine.send("position startpos")
        sent = engine.send(command)
        stamp, _, _, infos = engine.bestmove(5)
        last = pv_lines(infos)[-1]
        expect(engine, stamp - sent < 2.0 * SLOWNESS, f"'{command}' ran {stamp - sent:.2f} s")
        if depth is not None:
            expect(engine, field(last, "depth") == depth, f"'{command}': {last}")
        else:
            # The limit is tested at the entry of the search nodes: a few
            # nodes of quiescence may pass it.
            expect(engine, field(last, "nodes") <= nodes * 1.01, f"'{command}': {last}")
    engine.quit()


def session_clock_cap(engine, measurements):
    # (position, command, the time left on the clock of the side to move)
    runs = [("position startpos", "go wtime 100 btime 100 winc 5000 binc 5000", 0.1),
            ("position startpos moves e2e4", "go wtime 100 btime 100 winc 5000 binc 5000", 0.1),
            ("position startpos", "go wtime -1 btime -1 winc 3000 binc 3000", 0.0),
            ("position startpos moves e2e4", "go wtime 0 btime 0 winc 3000 binc 3000", 0.0)]
    engine.sync(5)  # the start-up has ended: the clock runs from "go" on
    for position, command, clock in runs:
        for _ in range(3):
            engine.send(position)
            sent = engine.send(command)
            stamp, move, _, infos = engine.bestmove(5)
            elapsed = stamp - sent
            measurements.setdefault(command, []).append(elapsed)
            expect(engine, move != "0000", f"'{command}': no move")
            if clock > 0:
                # Budgeted within the clock; the margin is for the clock
                # check of the nodes and the pipe.
                expect(engine, elapsed < clock + TIME_MARGIN * SLOWNESS,
                       f"'{command}' answered after {elapsed:.3f} s with {clock:.3f} s on the clock")
            else:
                # No time left: the move of the first iteration.
                expect(engine, field(pv_lines(infos)[-1], "depth") == 1, f"'{command}': {pv_lines(infos)[-1]}")
                expect(engine, elapsed < 0.05 * SLOWNESS, f"'{command}' answered after {elapsed:.3f} s")
    engine.quit()


def session_end_of_dialogue(binary):
    for threads in (1, 4):
        for ending in ("quit", "end of input", "quit while pondering"):
            engine = Engine(binary)
            try:
                engine.send(f"setoption name Number Of Threads value {threads}")
                engine.send("position startpos")
                engine.send("go ponder" if ending == "quit while pondering" else "go infinite")
                time.sleep(0.3)
                sent = time.monotonic()
                if ending == "end of input":
                    engine.proc.stdin.close()
                else:
                    engine.send("quit")
                code = engine.finish(2)
                elapsed = time.monotonic() - sent
                expect(engine, code == 0, f"{ending} with {threads} threads: exit code {code}")
                expect(engine, elapsed < 1.0 * SLOWNESS, f"{ending} took {elapsed:.2f} s")
            finally:
                engine.close()
    # End of input with nothing running, and right after the start.
    engine = Engine(binary)
    try:
        engine.proc.stdin.close()
        expect(engine, engine.finish(2) == 0, "end of input at once")
        expect(engine, engine.lines_during(0.1) == [], "output without a command")
    finally:
        engine.close()


def session_time_kept(engine, measurements):
    runs = [("position startpos", "go movetime 1000", 1.000),
            ("position startpos moves e2e4", "go movetime 1000", 1.000),
            # 2000 ms on the clock: a hard limit of 95 % of 200 ms.
            ("position startpos", "go wtime 2000 btime 2000", 0.190),
            ("position startpos moves e2e4", "go wtime 2000 btime 2000", 0.190),
            ("position startpos moves e2e4 e7e5 g1f3", "go wtime 2000 btime 2000 winc 0 binc 0", 0.190),
            # A bare "go": 1000 ms on both clocks, a hard limit of 95 ms.
            ("position startpos", "go", 0.095),
            ("position startpos moves d2d4", "go", 0.095)]
    for position, command, limit in runs:
        for _ in range(3):
            engine.send(position)
            sent = engine.send(command)
            stamp, _, _, _ = engine.bestmove(limit + 2)
            elapsed = stamp - sent
            measurements.setdefault(command, []).append(elapsed)
            expect(engine, elapsed <= limit + TIME_MARGIN * SLOWNESS,
                   f"'{command}' answered after {elapsed:.3f} s (limit {limit:.3f} s)")
            if "movetime" in command:
                expect(engine, elapsed >= 0.8 * limit, f"'{command}' ended early, after {elapsed:.3f} s")
    engine.quit()


def session_threads(engine):
    engine.send("setoption name Number Of Threads value 4")
    engine.send("position startpos moves e2e4 e7e5 g1f3")
    for command in ["go movetime 300", "go depth 7", "go nodes 50000", "go mate 2", "go wtime 3000 btime 3000"]:
        engine.send(command)
        engine.bestmove(10)
    engine.send("go infinite")
    engine.no_bestmove_for(0.3)
    engine.send("go movetime 200")  # a go during a search: the first report comes first
    engine.bestmove(1)
    engine.bestmove(2)
    lines = engine.sync()
    expect(engine, not any(line.startswith("bestmove") for line in lines), "one go, two reports")
    engine.quit()


def session_command_line(binary):
    # The batch rows name files that the working directory does not hold, so
    # each of them fails on its first job (tests/batch_test.py runs the jobs).
    for args, uci in [(["-t"], True), (["-b", "book.pgn"], False), (["-d"], True), (["-e", "/nonexistent"], True),
                      (["-x", "-t"], True), (["-e"], True), (["-m"], False), (["-t", "suite.pgn"], False),
                      (["-t", "-m"], False), (["-m", "-b", "book.pgn"], False), (["-t", "-e", "/nonexistent"], False),
                      (["-e", "/a", "-m", "-e", "/nonexistent"], False)]:
        engine = Engine(binary, args)
        try:
            # "-e" names the tablebase directories that the start-up sets up
            # (the later of two wins); a "-e" taken as the file of "-t" does not.
            tablebases = [a for i, a in enumerate(args[1:], 1) if args[i - 1] == "-e" and (i < 2 or args[i - 2] != "-t")]
            if uci:
                engine.send("uci")
                _, lines = engine.read_until(lambda line: line == "uciok", 2)
                expect(engine, lines == IDENTITY, f"{args}: the uci answer differs")
                engine.quit()
            else:
                engine.proc.stdin.close()
                code = engine.finish(2)
                lines = engine.lines_during(0.2)
                expect(engine, code == 255, f"{args}: exit code {code}")
                expect(engine, "Main thread terminated." not in lines, f"{args}: printed {lines}")
            searched = [line for line in engine.log().splitlines() + lines if "looking for tablebases" in line]
            expected = [f"### Error while looking for tablebases in {tablebases[-1]} ###"] if tablebases else []
            expect(engine, searched == expected, f"{args}: tablebase set-up {searched}")
        finally:
            engine.close()


SESSIONS = [
    ("uci identity, silence, long lines", session_identity_and_silence),
    ("positions and moves", session_positions_and_moves),
    ("new-game rule", session_new_game_rule),
    ("mate in one", session_mate_in_one),
    ("no legal moves", session_no_legal_moves),
    ("depth and nodes", session_depth_and_nodes),
    ("ponder", session_ponder),
    ("options during a search", session_options_during_search),
    ("refused positions", session_refused_positions),
    ("four threads", session_threads),
    ("info lines as match runners read them", session_info_lines_for_match_runners),
    ("long lines", session_long_lines),
    ("FEN without counters", session_short_fens),
    ("malformed move tokens", session_move_tokens),
    ("spin options within their range", session_spin_options_clamped),
]


def run_sessions(binary):
    failures = 0
    measurements = {}
    started = time.monotonic()

    def run(name, action):
        nonlocal failures
        begin = time.monotonic()
        try:
            action()
            print(f"ok    {name} ({time.monotonic() - begin:.1f} s)", flush=True)
        except Failure as failure:
            failures += 1
            print(f"FAIL  {name}: {failure}", flush=True)
        except Exception:  # a fault of the driver itself
            failures += 1
            print(f"FAIL  {name}:\n{traceback.format_exc()}", flush=True)

    def with_engine(action, *extra):
        def body():
            engine = Engine(binary)
            try:
                action(engine, *extra)
                if any("Sanitizer" in line or "runtime error" in line for line in engine.stderr):
                    engine.fail("sanitizer report:\n" + "".join(engine.stderr))
            finally:
                engine.close()
        return body

    for name, session in SESSIONS:
        run(name, with_engine(session))
    run("infinite", with_engine(session_infinite, measurements))
    run("time kept", with_engine(session_time_kept, measurements))
    run("every limit applies", with_engine(session_every_limit_applies, measurements))
    run("time capped below the clock", with_engine(session_clock_cap, measurements))
    run("end of the dialogue", lambda: session_end_of_dialogue(binary))
    run("command line", lambda: session_command_line(binary))

    def short_fuzz():
        if run_fuzz(binary, 300, 1) != 0:
            raise Failure("see the fuzz report above")
    run("fuzz of 300 commands", short_fuzz)
    for command, times in measurements.items():
        print(f"      {command}: answered after " + ", ".join(f"{t * 1000:.0f}" for t in times) + " ms")
    total = len(SESSIONS) + 7
    print(f"{total - failures} of {total} sessions passed in {time.monotonic() - started:.1f} s")
    return 1 if failures else 0


# --- The soak under ThreadSanitizer -----------------------------------------------

def run_soak(binary, cycles, seed):
    """Random cycles of go / stop / isready / ponderhit / setoption with four
    threads. Every cycle ends with a uci/uciok round trip; between two of
    them exactly one bestmove must come per go."""
    rng = random.Random(seed)
    env = dict(os.environ)
    env.setdefault("TSAN_OPTIONS", "halt_on_error=0 exitcode=66 report_signal_unsafe=0")
    engine = Engine(binary, env=env)
    positions = ["position startpos", "position startpos moves e2e4 e7e5 g1f3 b8c6",
                 "position fen " + MATE_IN_ONE, "position fen " + CHECKMATED, "position fen " + STALEMATED,
                 "position fen r3k2r/pp3ppp/2n5/3p4/3P4/2N5/PP3PPP/R3K2R w KQkq - 0 12",
                 "position fen this is no fen"]
    started = time.monotonic()
    counts = {}
    try:
        engine.send("setoption name Number Of Threads value 4")
        for cycle in range(cycles):
            owed = 0
            engine.send(rng.choice(positions))
            kind = rng.choice(["movetime", "depth", "nodes", "clock", "infinite", "ponder", "ponder-hit",
                               "mate", "go-go", "setoption"])
            counts[kind] = counts.get(kind, 0) + 1
            if kind == "movetime":
                engine.send(f"go movetime {rng.randint(1, 60)}")
                owed += 1
            elif kind == "depth":
                engine.send(f"go depth {rng.randint(1, 5)}")
                owed += 1
            elif kind == "nodes":
                engine.send(f"go nodes {rng.randint(1, 30000)}")
                owed += 1
            elif kind == "clock":
                engine.send(f"go wtime {rng.randint(0, 3000)} btime {rng.randint(0, 3000)} winc 10 binc 10")
                owed += 1
            elif kind == "mate":
                engine.send(f"go mate {rng.randint(1, 2)}")
                owed += 1
            elif kind == "go-go":
                engine.send("go infinite")
                engine.send(f"go movetime {rng.randint(1, 30)}")
                owed += 2
            elif kind == "setoption":
                engine.send("go infinite")
                engine.send(rng.choice(["setoption name Hash value 8", "setoption name Hash value 16",
                                        f"setoption name Number Of Threads value {rng.randint(1, 4)}",
                                        "setoption name Value Pawn Endgame value 110",
                                        "setoption name Threat Limit value 30"]))
                owed += 1
            else:
                engine.send("go infinite" if kind == "infinite" else f"go ponder movetime {rng.randint(20, 200)}")
                owed += 1
            # Commands while (or after) it runs.
            for _ in range(rng.randint(0, 3)):
                time.sleep(rng.random() * 0.03)
                engine.send(rng.choice(["isready", "ponderhit" if kind == "ponder-hit" else "isready",
                                        "setoption name Hash value 8", "ucinewgame"]))
            if kind in ("infinite", "ponder", "setoption", "go-go", "ponder-hit"):
                time.sleep(rng.random() * 0.05)
                engine.send(rng.choice(["stop", "ponderhit"]) if kind == "ponder-hit" else "stop")
                if kind == "ponder-hit":
                    engine.send("stop")  # a ponderhit may leave it running to its limit
            if kind in ("depth", "mate", "nodes"):
                engine.send("stop")  # harmless when it has ended already
            # Each search's report (the watchdog: 30 s each), then a round
            # trip through the command loop, before which no further report
            # may come.
            for _ in range(owed):
                engine.read_until(lambda line: line.startswith("bestmove"), 30)
            engine.send("uci")
            _, lines = engine.read_until(lambda line: line == "uciok", 30)
            if any(line.startswith("bestmove") for line in lines):
                engine.fail(f"cycle {cycle} ({kind}): more bestmove lines than the {owed} searches owe")
            if any("ThreadSanitizer" in line for line in engine.stderr):
                engine.fail(f"race report in cycle {cycle}:\n" + "".join(engine.stderr))
        if any(line.startswith("bestmove") for line in engine.lines_during(0.5)):
            engine.fail("a report that no search owed")
        engine.send("go infinite")
        time.sleep(0.05)
        engine.quit()
        time.sleep(0.2)
        if engine.stderr:
            engine.fail("output on standard error:\n" + "".join(engine.stderr))
        print(f"soak: {cycles} cycles with four threads in {time.monotonic() - started:.1f} s, "
              f"one report per search, no race report ({', '.join(f'{k} {v}' for k, v in sorted(counts.items()))})")
        return 0
    except Failure as failure:
        print(f"FAIL  soak: {failure}")
        if engine.stderr:
            print("".join(engine.stderr[:200]))
        return 1
    finally:
        engine.close()


# --- The fuzz -----------------------------------------------------------------------

def run_fuzz(binary, commands, seed):
    """Random mixes of the inputs that match runners and GUIs send, and of
    malformed ones: lines of any length (beyond the longest one too), "go"
    with several limits at once, FEN texts without counters, move tokens that
    are no moves, option values out of range, and stop / isready / ponderhit
    at any moment. Checked: one bestmove per go, each a coordinate move or
    0000, an answer to every round trip (no hang), no sanitizer report, and
    exit code 0 after quit."""
    rng = random.Random(seed)
    engine = Engine(binary)
    counts = {"commands": 0, "go": 0, "bestmove": 0, "bestmove 0000": 0, "info string": 0, "long lines": 0}
    refused_line = "position startpos moves " + " ".join(shuffle_moves(LONGEST_LINE // 5 + 10))
    long_game = "position startpos moves " + " ".join(shuffle_moves(1632) + ["e2e4", "e7e5"])

    def send(text):
        counts["commands"] += 1
        if len(text) > 8192:
            counts["long lines"] += 1
        engine.send(text)

    def clock():
        return rng.choice([-1, 0, 1, 20, 100, 300, 600])

    def position_command():
        kind = rng.randrange(12)
        if kind == 0:
            return "position startpos moves " + " ".join(TEN_MOVES[:rng.randint(0, 10)])
        if kind == 1:
            return "position fen " + rng.choice([AFTER_E4, AFTER_E4 + " 0", MATE_IN_ONE.rsplit(" ", 2)[0],
                                                 CHECKMATED.rsplit(" ", 1)[0], STALEMATED, PROMOTION_MATE])
        if kind == 2:
            return "position startpos moves e2e4 " + rng.choice(["e7e5x", "e7e5e7e5", "e7e5" * 3000, "e7e5 e2e4",
                                                                 "e7e", "e7e5Q", "E7E5", "e7e5k d2d4"])
        if kind == 3:
            return long_game
        if kind == 4:
            return refused_line if rng.random() < 0.3 else "position startpos moves " + " ".join(
                shuffle_moves(rng.randint(1, 4000)))
        if kind == 5:
            return "position fen " + rng.choice(["this is no fen", "8/8/8/8/8/8/8/8 w - -", "k" * 400,
                                                 AFTER_E4[:rng.randint(0, len(AFTER_E4))]])
        return "position startpos"

    def go_command():
        kind = rng.randrange(14)
        bounded = True
        if kind == 0:
            text = f"go wtime {clock()} btime {clock()} winc {rng.choice([0, 5000])} binc {rng.choice([0, 5000])}"
        elif kind == 1:
            text = f"go wtime {clock()} btime {clock()} depth {rng.randint(1, 30)}"
        elif kind == 2:
            text = f"go depth {rng.randint(1, 64)} movetime {rng.randint(0, 150)}"
        elif kind == 3:
            text = f"go nodes {rng.randint(1, 10 ** 8)} movetime {rng.randint(0, 150)}"
        elif kind == 4:
            text = f"go nodes {rng.randint(1, 30000)} wtime {clock()} btime {clock()}"
        elif kind == 5:
            text = f"go mate {rng.randint(1, 8)} movetime {rng.randint(0, 150)}"
        elif kind == 6:
            text = f"go mate {rng.randint(1, 8)} wtime {clock()} btime {clock()} movestogo {rng.randint(1, 40)}"
        elif kind == 7:
            text = f"go depth {rng.randint(1, 4)}"
        elif kind == 8:
            text = rng.choice(["go", "go movetime 0", "go wtime -1 btime -1 winc 3000 binc 3000"])
        elif kind == 9:
            text = "go infinite" + rng.choice(["", " depth 3", f" wtime {clock()} btime {clock()}"])
            bounded = False
        elif kind == 10:
            text = "go ponder " + rng.choice(["", f"wtime {clock()} btime {clock()}", "movetime 100", "depth 5"])
            bounded = False
        elif kind == 11:
            text = f"go mate {rng.randint(1, 12)}"
            bounded = False
        elif kind == 12:
            text = f"go nodes {rng.randint(1, 10 ** 9)}"
            bounded = False
        else:
            text = "go depth 64"
            bounded = False
        return text, bounded

    def side_command():
        return rng.choice(["isready", "stop", "ponderhit", "ucinewgame", "xyzzy", "",
                           "setoption name NalimovCache value " + rng.choice(["4096", "0", "-5", "64", "x"]),
                           "setoption name Threat Limit value " + rng.choice(["2000", "0", "600", "-1"]),
                           f"setoption name Number Of Threads value {rng.randint(0, 9)}",
                           "setoption name Hash value " + rng.choice(["2", "8", "16"]),
                           "setoption name Value Pawn Opening value " + rng.choice(["200", "0", "80"]),
                           "isready " + "x " * rng.randint(5000, 20000),
                           "go depth 2 " + "x " * (LONGEST_LINE // 2 + 1) + "quit"])

    started = time.monotonic()
    try:
        engine.sync(10)
        while counts["commands"] < commands:
            owed = 0
            send(position_command())
            for _ in range(rng.choice([1, 1, 1, 2])):  # now and then a go during a search
                text, bounded = go_command()
                send(text)
                owed += 1
                counts["go"] += 1
                for _ in range(rng.randint(0, 3)):
                    time.sleep(rng.random() * 0.02)
                    send(side_command())
                if not bounded or rng.random() < 0.3:
                    time.sleep(rng.random() * 0.05)
                    send("stop")
            send("stop")  # whatever still runs (or a readyok)
            for _ in range(owed):
                _, lines = engine.read_until(lambda line: line.startswith("bestmove"), 30)
                words = lines[-1].split()
                counts["info string"] += sum(line.startswith("info string") for line in lines)
                well_formed = (len(words) == 2 or (len(words) == 4 and words[2] == "ponder")) and all(
                    word == "0000" or COORDINATE_MOVE.match(word) for word in words[1::2])
                if not well_formed:
                    engine.fail(f"malformed report '{lines[-1]}'")
                counts["bestmove"] += 1
                counts["bestmove 0000"] += words[1] == "0000"
            send("uci")
            _, lines = engine.read_until(lambda line: line == "uciok", 30)
            counts["info string"] += sum(line.startswith("info string") for line in lines)
            if any(line.startswith("bestmove") for line in lines):
                engine.fail("more bestmove lines than go commands")
            if any("Sanitizer" in line or "runtime error" in line for line in engine.stderr):
                engine.fail("sanitizer report:\n" + "".join(engine.stderr))
        engine.quit()
        if any("Sanitizer" in line or "runtime error" in line for line in engine.stderr):
            engine.fail("sanitizer report:\n" + "".join(engine.stderr))
        print(f"fuzz: {counts['commands']} commands in {time.monotonic() - started:.1f} s (seed {seed}), "
              + ", ".join(f"{name} {value}" for name, value in counts.items() if name != "commands")
              + "; one bestmove per go, every one well formed, exit code 0")
        return 0
    except Failure as failure:
        print(f"FAIL  fuzz: {failure}")
        print("".join(engine.stderr[:200]))
        return 1
    finally:
        engine.close()


def is_32_bit_program(binary):
    """Whether the program is a 32-bit ELF file (its class byte is 1)."""
    with open(binary, "rb") as program:
        header = program.read(5)
    return header[:4] == b"\x7fELF" and header[4] == 1


def main():
    global SLOWNESS, ORACLE
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("engine")
    parser.add_argument("--slow", action="store_true", help="a sanitizer build: wider time margins")
    parser.add_argument("--soak", nargs="?", const=300, type=int, metavar="CYCLES")
    parser.add_argument("--fuzz", nargs="?", const=2000, type=int, metavar="COMMANDS")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--oracle", default="/usr/games/stockfish", help="an engine for legality checks")
    options = parser.parse_args()
    binary = os.path.abspath(options.engine)
    if is_32_bit_program(binary):
        # A 32-bit build advertises the largest table it can make.
        hash_line = IDENTITY.index("option name Hash type spin default 16 min 8 max 4096")
        IDENTITY[hash_line] = "option name Hash type spin default 16 min 8 max 1024"
    if options.slow or options.soak is not None:
        SLOWNESS = 5.0
    if options.soak is not None:
        return run_soak(binary, options.soak, options.seed)
    if options.fuzz is not None:
        return run_fuzz(binary, options.fuzz, options.seed)
    if options.oracle and os.access(options.oracle, os.X_OK):
        ORACLE = Oracle(options.oracle)
    try:
        return run_sessions(binary)
    finally:
        if ORACLE is not None:
            ORACLE.close()


if __name__ == "__main__":
    sys.exit(main())
