#!/usr/bin/env python3
"""The command line and the batch roads of the program, run against the real
binary: each row starts it in a fresh working directory with a few lines on
standard input (then end of input) and checks its exit status and what it
prints.

    batch_test.py BINARY --tbgen TBGEN [--slow]   # the table of roads
    batch_test.py BINARY --module-test            # "-m" in the working directory,
                                                  # which must hold moduletest.pgn
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODULE_SUITE = os.path.join(SOURCE_DIR, "moduletest.pgn")

MODULES = ["Io", "Tools", "Coordination", "Bitboard", "Position", "Fen", "Movegeneration", "Hash",
           "Matesearch", "Search", "Pgn", "Evaluation", "Xboard", "Tablebase", "Test"]
REPORTS = [f"Module {name} tested successfully." for name in MODULES]
FINISHED = "Moduletest finished successfully."
FAILED = "##### Moduletest failed! #####"
TERMINATED = "Main thread terminated."
TABLEBASE_ERROR = "looking for tablebases"

# One test that the search solves at once, and a short book of two games
# (the second is skipped: it has no result).
SUITE = """[Event "Batch test"]
[White "Knight fork"]
[Black "?"]
[Result "*"]
[SetUp "1"]
[FEN "r3k3/8/8/3N4/8/8/5PPP/6K1 w - - 0 1"]

1. Nc7+ *
"""
BOOK = """[Event "Batch test"]
[White "A"]
[Black "B"]
[Result "1-0"]

1. e4 e5 2. Nf3 Nc6 1-0

[Event "Batch test"]
[White "C"]
[Black "D"]
[Result "*"]

1. d4 *
"""
# One move: its record is still buffered when the book is closed.
ONE_MOVE = """[Result "1-0"]

1. e4 1-0
"""
BOOK_INDEX = "ombrelisk-book.idx"
BOOK_MOVES = "ombrelisk-book.mov"
BUCKETS = 10007
E2E4 = 12 | (28 << 6)


class Run:
    def __init__(self, code, out, err, directory):
        self.code = code
        self.out = [line for line in out.splitlines() if line.strip()]
        self.err = err
        self.directory = directory


def run(binary, args, directory, stdin="isready\n", timeout=60.0):
    try:
        proc = subprocess.run([binary] + args, cwd=directory, input=stdin, capture_output=True, text=True,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        return Run(None, "", f"no end within {timeout:.0f} s", directory)
    return Run(proc.returncode, proc.stdout, proc.stderr, directory)


def in_order(lines, wanted):
    """Whether the wanted lines occur in lines in this order (others between them)."""
    position = 0
    for line in lines:
        if position < len(wanted) and line == wanted[position]:
            position += 1
    return position == len(wanted)


def starts(lines, prefix):
    return [line for line in lines if line.startswith(prefix)]


# --- checks: each returns a list of faults ------------------------------------

def uci_only(r):
    """The UCI loop ran: "isready" was answered, and nothing of a batch job."""
    faults = []
    if r.out != ["readyok"]:
        faults.append(f"expected only 'readyok', printed {r.out}")
    return faults


def no_uci(r):
    return ["the UCI loop answered 'isready'"] if "readyok" in r.out else []


def module_reports(r, count):
    reports = [line for line in r.out if line.startswith("Module ")]
    faults = []
    if reports != REPORTS[:count]:
        faults.append(f"module reports {reports}, expected the first {count}")
    return faults


def modules_passed(r):
    faults = module_reports(r, 15)
    if not in_order(r.out, REPORTS + [FINISHED]):
        faults.append(f"'{FINISHED}' missing or out of order")
    if FAILED in r.out:
        faults.append("failure message printed")
    return faults


def modules_failed(r):
    faults = module_reports(r, 14)
    if FINISHED in r.out:
        faults.append(f"'{FINISHED}' printed")
    if not in_order(r.out, REPORTS[:14] + [FAILED]):
        faults.append(f"'{FAILED}' missing or out of order")
    return faults


def suite_ran(name, solved, total):
    def check(r):
        wanted = [f"Processing file '{name}' [{total} game(s)]"]
        summary = starts(r.out, f"Testsuite '{name}': {solved}/{total} solved")
        faults = []
        if not in_order(r.out, wanted):
            faults.append(f"no processing line for '{name}'")
        if len(summary) != 1:
            faults.append(f"no summary '{solved}/{total} solved' for '{name}'")
        return faults
    return check


def suite_not_run(r):
    return [f"a test suite ran: {starts(r.out, 'Processing file')}"] if starts(r.out, "Processing file") else []


def evaluation_only(r):
    faults = suite_ran("suite.pgn", 0, 1)(r)
    if not starts(r.out, "Testsuite 'suite.pgn': 0/1 solved, 0 nodes"):
        faults.append("the evaluation-only summary does not read 0 nodes")
    if [line.strip() for line in starts(r.out, "Not solved:")] != ["Not solved:"]:
        faults.append(f"evaluated tests listed as unsolved: {starts(r.out, 'Not solved:')}")
    if any("nodes in" in line for line in r.out):
        faults.append("a search ran")
    return faults


def module_suite_evaluation_only(r):
    # Only the two mate problems of moduletest.pgn are searched, and solved.
    faults = suite_ran("moduletest.pgn", 2, 5)(r)
    if sum("nodes in" in line for line in r.out) != 2:
        faults.append("expected exactly the two mate searches")
    return faults


def book_built(r):
    faults = []
    if not in_order(r.out, ["Processing book file 'book.pgn' [2 game(s)]", "Processing book game #1.",
                            "Processing book game #2.", "Skipping book game C-D."]):
        faults.append("book processing lines missing")
    index = os.path.join(r.directory, BOOK_INDEX)
    moves = os.path.join(r.directory, BOOK_MOVES)
    if not (os.path.isfile(index) and os.path.isfile(moves)):
        return faults + ["book files missing"]
    index_size, move_size = os.path.getsize(index), os.path.getsize(moves)
    if index_size < 16 * BUCKETS or index_size % 16 != 0:
        faults.append(f"index file of {index_size} bytes")
    if move_size != 4 * 16:
        faults.append(f"move file of {move_size} bytes, expected the four moves of game 1")
    else:
        with open(moves, "rb") as f:
            move, games, score, _, next_entry = struct.unpack("<HHh6si", f.read(16))
        if (move, games, score) != (E2E4, 1, 1):
            faults.append(f"first move entry {(move, games, score, next_entry)}, expected e2-e4 won once")
    return faults


def terminated(r):
    return [] if r.out[-1:] == [TERMINATED] else [f"does not end with '{TERMINATED}': {r.out[-3:]}"]


def not_terminated(r):
    return [f"'{TERMINATED}' printed"] if TERMINATED in r.out else []


def stderr_names(name):
    def check(r):
        lines = [line for line in r.err.splitlines() if line.strip()]
        if len(lines) != 1 or name not in lines[0]:
            return [f"standard error should hold one line naming '{name}': {r.err!r}"]
        return []
    return check


def stderr_says(name, reason):
    """One line on standard error naming the file and the reason."""
    def check(r):
        faults = stderr_names(name)(r)
        if not faults and reason not in r.err:
            faults.append(f"standard error does not give the reason '{reason}': {r.err!r}")
        return faults
    return check


def stderr_empty(r):
    return [f"standard error: {r.err!r}"] if r.err.strip() else []


def tablebases_set_up(r):
    log = os.path.join(r.directory, "ombrelisk.log")
    text = open(log, encoding="utf-8", errors="replace").read() if os.path.exists(log) else ""
    bad = [line for line in r.out + text.splitlines() if TABLEBASE_ERROR in line]
    return [f"tablebase set-up failed: {bad}"] if bad else []


def tablebase_error_reported(r):
    return [] if any(TABLEBASE_ERROR in line for line in r.out) else ["no tablebase set-up message"]


# --- the table ------------------------------------------------------------------

def write(directory, name, text):
    with open(os.path.join(directory, name), "w", encoding="utf-8") as f:
        f.write(text)


def with_suite(d):
    write(d, "suite.pgn", SUITE)


def with_module_suite(d):
    shutil.copy(MODULE_SUITE, d)


def with_book(d):
    write(d, "book.pgn", BOOK)


def with_all(d):
    with_suite(d)
    with_module_suite(d)
    with_book(d)


def with_blocked_book(d):
    with_book(d)
    os.mkdir(os.path.join(d, BOOK_INDEX))


def with_directory(name):
    """A directory where a PGN file is expected (it opens, but does not read)."""
    def make(d):
        with_all(d)
        os.mkdir(os.path.join(d, name))
    return make


def with_full_device_as(name, games=None):
    """A book file that is a link to a device that accepts no byte (and
    one.pgn holding the given games)."""
    def make(d):
        with_book(d)
        if games is not None:
            write(d, "one.pgn", games)
        os.symlink("/dev/full", os.path.join(d, name))
    return make


def chained_alternatives(levels=63, siblings=12000):
    """A 6 MB move text: 63 levels of variations, each holding 12,000
    alternatives and one more that opens the next level. Every variation
    replaces a move that is itself an alternative, so all of them form one
    chain of 756,064 moves."""
    text = "1. e4 " + ("(1. d4) " * siblings + "(1. d4 ") * levels + ")" * levels
    return f'[Event "chains"]\n[White "A"]\n[Black "B"]\n[Result "1-0"]\n\n{text} 1-0\n'


def with_chains_as(name):
    def make(d):
        write(d, name, chained_alternatives())
    return make


def chains_in_book(r):
    faults = []
    if not in_order(r.out, ["Processing book file 'chains.pgn' [1 game(s)]", "Processing book game #1."]):
        faults.append("book processing lines missing")
    moves = os.path.join(r.directory, BOOK_MOVES)
    if not os.path.isfile(moves) or os.path.getsize(moves) != 16:
        faults.append("the move file does not hold exactly the main line's e2-e4")
    return faults


def no_book_files(r):
    made = [name for name in (BOOK_INDEX, BOOK_MOVES) if os.path.lexists(os.path.join(r.directory, name))]
    return [f"book files created: {made}"] if made else []


def book_not_processed(r):
    return ["the book was processed"] if starts(r.out, "Processing book") else []


def with_earlier_book(binary, extra):
    """A book built by an earlier "-b book.pgn", its bytes kept aside in before/."""
    def make(d):
        with_book(d)
        extra(d)
        subprocess.run([binary, "-b", "book.pgn"], cwd=d, check=True, capture_output=True, stdin=subprocess.DEVNULL)
        os.mkdir(os.path.join(d, "before"))
        for name in (BOOK_INDEX, BOOK_MOVES):
            shutil.copy(os.path.join(d, name), os.path.join(d, "before"))
    return make


def book_kept(r):
    faults = []
    for name in (BOOK_INDEX, BOOK_MOVES):
        with open(os.path.join(r.directory, "before", name), "rb") as f:
            before = f.read()
        path = os.path.join(r.directory, name)
        now = open(path, "rb").read() if os.path.isfile(path) else None
        if now != before:
            faults.append(f"{name} changed: {len(before)} bytes before, "
                          f"{'none' if now is None else len(now)} after")
    if len(before) != 4 * 16:
        faults.append(f"the earlier book has {len(before)} bytes of moves, expected 64")
    return faults


def rows(binary, tables):
    # (name, arguments, set-up of the working directory, exit status, checks)
    ok, failed = 0, 255
    return [
        ("no arguments", [], with_all, ok, [uci_only, stderr_empty]),
        ("-t last", ["-t"], with_all, ok, [uci_only, stderr_empty]),
        ("-t -m: '-m' is the suite's file", ["-t", "-m"], with_all, failed,
         [no_uci, lambda r: module_reports(r, 0), suite_not_run, not_terminated, stderr_names("-m")]),
        ("-m -t FILE", ["-m", "-t", "suite.pgn"], with_all, ok,
         [modules_passed, suite_ran("moduletest.pgn", 5, 5), suite_ran("suite.pgn", 1, 1),
          lambda r: [] if in_order(r.out, [FINISHED, "Processing file 'suite.pgn' [1 game(s)]", TERMINATED])
          else ["jobs out of order"], terminated, no_uci, stderr_empty]),
        ("-m -t FILE without moduletest.pgn", ["-m", "-t", "suite.pgn"], with_suite, failed,
         [modules_failed, suite_not_run, not_terminated, no_uci, stderr_names("moduletest.pgn")]),
        ("-m -b FILE", ["-m", "-b", "book.pgn"], with_all, ok,
         [modules_passed, book_built,
          lambda r: [] if in_order(r.out, [FINISHED, "Processing book file 'book.pgn' [2 game(s)]", TERMINATED])
          else ["jobs out of order"], terminated, no_uci, stderr_empty]),
        ("-m without moduletest.pgn", ["-m"], with_book, failed,
         [modules_failed, not_terminated, no_uci, stderr_names("moduletest.pgn")]),
        ("-t twice: the later file", ["-t", "missing.pgn", "-t", "suite.pgn"], with_suite, ok,
         [suite_ran("suite.pgn", 1, 1), lambda r: [] if len(starts(r.out, "Processing file")) == 1
          else ["more than one suite ran"], terminated, no_uci, stderr_empty]),
        ("-d alone", ["-d"], with_all, ok, [uci_only, stderr_empty]),
        ("-d -t FILE", ["-d", "-t", "suite.pgn"], with_suite, ok,
         [evaluation_only, terminated, no_uci, stderr_empty]),
        ("-d -m", ["-m", "-d"], with_all, ok,
         [modules_passed, module_suite_evaluation_only, terminated, stderr_empty]),
        ("-b FILE alone builds the book", ["-b", "book.pgn"], with_book, ok,
         [book_built, lambda r: module_reports(r, 0), suite_not_run, terminated, no_uci, stderr_empty]),
        ("-e DIR, UCI", ["-e", tables], with_all, ok, [uci_only, tablebases_set_up, stderr_empty]),
        ("-e DIR -m", ["-e", tables, "-m"], with_all, ok,
         [modules_passed, tablebases_set_up, terminated, stderr_empty]),
        ("-e DIR -t FILE", ["-t", "suite.pgn", "-e", tables], with_all, ok,
         [suite_ran("suite.pgn", 1, 1), tablebases_set_up, terminated, stderr_empty]),
        ("-e DIR -b FILE", ["-e", tables, "-b", "book.pgn"], with_all, ok,
         [book_built, tablebases_set_up, terminated, stderr_empty]),
        ("-e without tables -t FILE", ["-e", "no-tables", "-t", "suite.pgn"], with_suite, ok,
         [tablebase_error_reported, suite_ran("suite.pgn", 1, 1), terminated]),
        ("missing suite file", ["-t", "missing.pgn"], with_book, failed,
         [suite_not_run, not_terminated, no_uci, stderr_names("missing.pgn")]),
        ("missing suite file stops the book", ["-t", "missing.pgn", "-b", "book.pgn"], with_book, failed,
         [not_terminated, no_uci, stderr_names("missing.pgn"),
          lambda r: ["book files created"] if os.path.exists(os.path.join(r.directory, BOOK_INDEX)) else []]),
        ("missing book PGN file", ["-b", "missing.pgn"], with_suite, failed,
         [not_terminated, no_uci, stderr_names("missing.pgn")]),
        ("directory as the suite file", ["-t", "games.d"], with_directory("games.d"), failed,
         [suite_not_run, not_terminated, no_uci, stderr_says("games.d", "Is a directory")]),
        ("directory as the book PGN file", ["-b", "games.d"], with_directory("games.d"), failed,
         [book_not_processed, no_book_files, not_terminated, no_uci, stderr_says("games.d", "Is a directory")]),
        ("missing book PGN file keeps the book", ["-b", "missing.pgn"], with_earlier_book(binary, lambda d: None),
         failed, [book_kept, not_terminated, no_uci, stderr_says("missing.pgn", "No such file or directory")]),
        ("directory as the book PGN file keeps the book", ["-b", "games.d"],
         with_earlier_book(binary, lambda d: os.mkdir(os.path.join(d, "games.d"))), failed,
         [book_kept, not_terminated, no_uci, stderr_says("games.d", "Is a directory")]),
        ("move file on a full device", ["-b", "book.pgn"], with_full_device_as(BOOK_MOVES), failed,
         [not_terminated, no_uci, stderr_says(BOOK_MOVES, "No space left on device"),
          lambda r: [] if in_order(r.out, ["Processing book file 'book.pgn' [2 game(s)]", "Processing book game #1."])
          else ["the book was not processed"],
          lambda r: ["the build went on after the failure"] if "Processing book game #2." in r.out else []]),
        ("move file on a full device, one move: lost at the close", ["-b", "one.pgn"],
         with_full_device_as(BOOK_MOVES, ONE_MOVE), failed,
         [not_terminated, no_uci, stderr_says(BOOK_MOVES, "No space left on device"),
          lambda r: [] if in_order(r.out, ["Processing book file 'one.pgn' [1 game(s)]", "Processing book game #1."])
          else ["the book was not processed"]]),
        ("index file on a full device", ["-b", "book.pgn"], with_full_device_as(BOOK_INDEX), failed,
         [book_not_processed, not_terminated, no_uci, stderr_says(BOOK_INDEX, "No space left on device")]),
        ("6 MB of chained alternatives through -b", ["-b", "chains.pgn"], with_chains_as("chains.pgn"), ok,
         [chains_in_book, terminated, no_uci, stderr_empty]),
        ("moduletest.pgn of chained alternatives through -m", ["-m"], with_chains_as("moduletest.pgn"), ok,
         [modules_passed, lambda r: [] if starts(r.out, "Testsuite 'moduletest.pgn': ") else ["no suite summary"],
          terminated, no_uci, stderr_empty]),
        ("book files cannot be created", ["-b", "book.pgn"], with_blocked_book, failed,
         [not_terminated, no_uci, stderr_names(BOOK_INDEX),
          lambda r: [] if not starts(r.out, "Processing book") else ["the book was processed"]]),
    ]


def read_only_row():
    """A working directory that the program may not write to (meaningless for
    root, who writes anywhere)."""
    def make(d):
        with_book(d)
        os.chmod(d, 0o555)
    return ("read-only working directory", ["-b", "book.pgn"], make, 255,
            [not_terminated, no_uci, stderr_names(BOOK_INDEX)])


def run_table(binary, tbgen, timeout):
    failures = 0
    with tempfile.TemporaryDirectory(prefix="ombrelisk-batch-") as root:
        tables = os.path.join(root, "tables")
        os.mkdir(tables)
        subprocess.run([tbgen, tables, "krk", "kqk"], check=True, capture_output=True)
        table = rows(binary, tables)
        if os.geteuid() != 0:
            table.append(read_only_row())
        for number, (name, args, setup, code, checks) in enumerate(table):
            directory = os.path.join(root, f"row{number}")
            os.mkdir(directory)
            setup(directory)
            r = run(binary, args, directory, timeout=timeout)
            os.chmod(directory, 0o755)
            faults = []
            if r.code is None:
                faults.append(r.err)
            else:
                if r.code != code:
                    faults.append(f"exit status {r.code}, expected {code}")
                for check in checks:
                    faults.extend(check(r))
            status = "ok" if not faults else "FAILED"
            print(f"{status:6} {name}: {' '.join(args)}")
            for fault in faults:
                print(f"         {fault}")
            if faults:
                failures += 1
                print("         standard output:")
                for line in r.out[-30:]:
                    print(f"           {line}")
        if os.geteuid() == 0:
            print("skip   read-only working directory (running as root)")
    return failures


def run_module_test(binary, timeout):
    """ "-m" in the working directory, as the README shows it."""
    if not os.path.isfile("moduletest.pgn"):
        print("moduletest.pgn is not in the working directory")
        return 1
    r = run(binary, ["-m"], os.getcwd(), timeout=timeout)
    faults = [r.err] if r.code is None else []
    if r.code is not None:
        if r.code != 0:
            faults.append(f"exit status {r.code}")
        faults += modules_passed(r) + suite_ran("moduletest.pgn", 5, 5)(r) + terminated(r) + stderr_empty(r)
    for fault in faults:
        print(f"FAILED {fault}")
    if faults:
        print("\n".join(r.out))
    else:
        print("ok     -m: fifteen modules tested, moduletest.pgn 5/5 solved")
    return len(faults)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--tbgen", help="the table generator, for the -e rows")
    parser.add_argument("--module-test", action="store_true")
    parser.add_argument("--slow", action="store_true", help="a sanitizer build: wider time limits")
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)
    timeout = 300.0 if options.slow else 60.0
    if options.module_test:
        failures = run_module_test(binary, timeout)
    else:
        if not options.tbgen:
            parser.error("--tbgen is needed for the table")
        failures = run_table(binary, os.path.abspath(options.tbgen), timeout)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
