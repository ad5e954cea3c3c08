#!/usr/bin/env python3
"""Mutation campaign over real TAB tables.

For each round: copy one file set of the test data, change a few bytes of one
member (.tab, .dat, .map, .id, .ind: random positions and the header fields
that hold counts, lengths, offsets and block pointers), then run on the copy
the opening and count, two window queries, the export and Dunmore (text and
svg) under a time limit that grows with the size of the files. Build the tools
with -DNORVIA_SANITIZE=address,undefined for sanitizer reports.

Reported: every crash (a signal), sanitizer report, hang (the limit passed)
and every read that wrote into the copied folder; each with the command that
repeats it on the kept copy. Ordinary failures with a message are counted,
not reported.

    tools/fuzz/mutate-tab.py --build build-asan --rounds 10000 --jobs 3
"""

import argparse
import concurrent.futures
import hashlib
import os
import random
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

MEMBERS = (".tab", ".dat", ".map", ".id", ".ind")
SPECIALS = (0x00, 0x01, 0x02, 0x7F, 0x80, 0xFE, 0xFF)
SPECIAL_INTS = (0, 1, -1, 0x7FFFFFFF, -0x80000000, 0x00FF0001, 512, 1024, 0xFFFF)
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer",
                   "stack smashing detected", "ERROR: UndefinedBehaviorSanitizer")


def file_sets(data):
    sets = []
    for name in sorted(os.listdir(data)):
        if name.lower().endswith(".tab"):
            base = name[:-4]
            members = [m for m in sorted(os.listdir(data)) if os.path.splitext(m)[0] == base
                       and os.path.splitext(m)[1].lower() in MEMBERS]
            sets.append((base, members))
    return sets


def structural_offsets(suffix, data):
    """Offsets of fields that hold counts, lengths, offsets and pointers."""
    size = len(data)
    if suffix == ".dat":
        fields = [4, 5, 6, 7, 8, 9, 10, 11]
        # field descriptors: length and decimals bytes, type byte
        for at in range(32, min(size, 32 * 40), 32):
            fields += [at + 11, at + 16, at + 17]
        return [f for f in fields if f < size]
    if suffix == ".map":
        fields = list(range(0x100, min(size, 0x180)))
        block = 512
        if size > 0x107:
            block = max(512, struct.unpack_from("<h", data, 0x106)[0] or 512)
        for at in range(1024, size, 512):
            fields += list(range(at, min(size, at + 32)))
        return fields
    if suffix in (".id", ".ind"):
        return list(range(0, min(size, 64)))
    return []


def mutate_text(data, rng):
    text = bytearray(data)
    digits = [i for i, c in enumerate(text) if chr(c).isdigit()]
    if digits and rng.random() < 0.6:
        text[rng.choice(digits)] = ord(rng.choice("0123456789"))
    elif text:
        at = rng.randrange(len(text))
        if rng.random() < 0.3:
            del text[at:at + rng.randrange(1, 40)]
        else:
            text[at] = rng.randrange(256)
    return bytes(text)


def mutate_binary(suffix, data, rng):
    out = bytearray(data)
    if not out:
        return bytes(out)
    fields = structural_offsets(suffix, data)
    for _ in range(rng.randrange(1, 5)):
        at = rng.choice(fields) if fields and rng.random() < 0.6 else rng.randrange(len(out))
        if rng.random() < 0.3 and at + 4 <= len(out):
            struct.pack_into("<I", out, at, rng.choice(SPECIAL_INTS) & 0xFFFFFFFF)
        else:
            out[at] = rng.choice(SPECIALS) if rng.random() < 0.5 else rng.randrange(256)
    if rng.random() < 0.05:
        del out[rng.randrange(len(out)):]
    return bytes(out)


def folder_digest(folder):
    """The files of the folder by name, without the pictures Dunmore writes beside a MAP file."""
    digest = {}
    for name in sorted(os.listdir(folder)):
        if os.path.isdir(os.path.join(folder, name)) or ".visualization." in name or name.endswith(".svg"):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            digest[name] = hashlib.sha1(f.read()).hexdigest()
    return digest


def run_one(command, cwd, limit, env):
    start = time.monotonic()
    try:
        proc = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=limit, start_new_session=True)
    except subprocess.TimeoutExpired as expired:
        return "hang", (expired.stderr or b"").decode("utf-8", "replace"), time.monotonic() - start
    err = proc.stderr.decode("utf-8", "replace")
    if any(mark in err for mark in SANITIZER_MARKS):
        return "sanitizer", err, time.monotonic() - start
    if proc.returncode < 0 or proc.returncode >= 128:
        return "crash", err, time.monotonic() - start
    return ("ok" if proc.returncode == 0 else "refused"), err, time.monotonic() - start


def round_commands(tools, folder, base, rng):
    tab = os.path.join(folder, base + ".tab")
    mapfile = os.path.join(folder, base + ".map")
    out = os.path.join(folder, "out")
    x, y = rng.uniform(-200, 200), rng.uniform(-90, 90)
    commands = [
        ("count", [tools["tabdump"], tab, "--count"], True),
        ("window-all", [tools["tabdump"], tab, "--count", "--bbox", "-1e12", "-1e12", "1e12", "1e12"], True),
        ("window", [tools["tabdump"], tab, "--count", "--bbox", str(x), str(y), str(x + 5), str(y + 5)], True),
        ("export", [tools["tabdump"], "--export", os.path.join(out, base + ".tab"), tab], True),
    ]
    if os.path.exists(mapfile):
        commands += [("dunmore-text", [tools["Dunmore"], mapfile, "text:" + os.path.join(out, "dunmore.txt")], True),
                     ("dunmore-svg", [tools["Dunmore"], mapfile, "svg"], False)]
    return commands


def campaign_round(args, tools, sets, index):
    rng = random.Random(args.seed * 1000003 + index)
    base, members = rng.choice(sets)
    work = tempfile.mkdtemp(prefix="mutate-tab-", dir=args.work)
    folder = os.path.join(work, "set")
    os.makedirs(os.path.join(folder, "out"))
    for m in members:
        shutil.copyfile(os.path.join(args.data, m), os.path.join(folder, m))
    member = rng.choice(members)
    path = os.path.join(folder, member)
    with open(path, "rb") as f:
        data = f.read()
    suffix = os.path.splitext(member)[1].lower()
    data = mutate_text(data, rng) if suffix == ".tab" else mutate_binary(suffix, data, rng)
    with open(path, "wb") as f:
        f.write(data)
    size = sum(os.path.getsize(os.path.join(folder, m)) for m in members)
    limit = args.limit + size / 1e6 * args.limit_per_mb
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
               ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:handle_abort=1",
               UBSAN_OPTIONS="print_stacktrace=1")
    findings, outcomes = [], {}
    for name, command, reads_only in round_commands(tools, folder, base, rng):
        before = folder_digest(folder)
        outcome, err, seconds = run_one(command, os.path.join(folder, "out"), limit, env)
        outcomes[outcome] = outcomes.get(outcome, 0) + 1
        if reads_only and outcome not in ("hang", "crash") and folder_digest(folder) != before:
            outcome = "wrote-into-source"
        if outcome in ("hang", "crash", "sanitizer", "wrote-into-source"):
            findings.append((outcome, name, member, " ".join(shlex.quote(c) for c in command), err[-3000:], seconds))
    if findings and args.keep:
        keep = os.path.join(args.keep, "round-%06d" % index)
        shutil.copytree(folder, keep, dirs_exist_ok=True)
        findings = [(o, n, m, c.replace(folder, keep), e, s) for o, n, m, c, e, s in findings]
    shutil.rmtree(work, ignore_errors=True)
    return index, base, member, findings, outcomes


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(root, "build-asan"), help="build folder with bin/tabdump and bin/Dunmore")
    parser.add_argument("--data", default=os.path.join(root, "..", "shared", "testdata", "tab"),
                        help="folder of the TAB sets (a worktree: /work/shared/testdata/tab)")
    parser.add_argument("--rounds", type=int, default=1000)
    parser.add_argument("--first", type=int, default=0, help="index of the first round (to repeat one)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--limit", type=float, default=20.0, help="seconds per run of a small set")
    parser.add_argument("--limit-per-mb", type=float, default=20.0, help="more seconds per MB of the set")
    parser.add_argument("--work", default=tempfile.gettempdir())
    parser.add_argument("--keep", default=os.path.join(tempfile.gettempdir(), "mutate-tab-findings"),
                        help="folder that keeps the copies behind every finding")
    args = parser.parse_args()
    tools = {name: os.path.abspath(os.path.join(args.build, "bin", name)) for name in ("tabdump", "Dunmore")}
    for name, path in tools.items():
        if not os.access(path, os.X_OK):
            sys.exit("no %s in %s" % (name, args.build))
    os.makedirs(args.keep, exist_ok=True)
    sets = file_sets(args.data)
    totals, found = {}, 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = [pool.submit(campaign_round, args, tools, sets, i) for i in range(args.first, args.first + args.rounds)]
        for done, job in enumerate(concurrent.futures.as_completed(jobs), 1):
            index, base, member, findings, outcomes = job.result()
            for k, v in outcomes.items():
                totals[k] = totals.get(k, 0) + v
            for outcome, name, m, command, err, seconds in findings:
                found += 1
                kind = "hang" if outcome == "hang" else outcome
                print("%s round %d (%s, %s damaged, %s, %.1f s): %s" % (kind.upper(), index, base, m, name, seconds, command))
                tail = [line for line in err.splitlines() if line.strip()][-12:]
                for line in tail:
                    print("    " + line)
            if done % 100 == 0:
                print("... %d rounds, runs %s, findings %d" % (done, totals, found), flush=True)
    print("rounds %d (seed %d), runs %s, findings %d" % (args.rounds, args.seed, totals, found))
    return 1 if found else 0


if __name__ == "__main__":
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    sys.exit(main())
