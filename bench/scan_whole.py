#!/usr/bin/python3
"""Whole headless scan: depthsurvey-scan from process start to exit against depthsurvey-unit on
loopback, with wifiControl=none. Runs a few warm-up scans, then N measured ones, and prints the
median, minimum and maximum wall time, the median CPU time (user + system, which a loaded machine
disturbs less than wall time), the peak resident memory and the page faults of the scan process.

With --against OTHER, the program and OTHER (another depthsurvey-scan, say one built from an
earlier commit) take turns, one scan each, against the same unit: the machine's speed drifts
from one minute to the next, and only scans run side by side compare fairly. Both are reported,
with the median of the per-pair ratios of wall and CPU time.

usage: bench/scan_whole.py [--build DIR] [--scan PROGRAM] [--against OTHER] [--runs N]
                           [--warmup N] [--seed N]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def start_unit(unit_binary):
    unit = subprocess.Popen([unit_binary, "--bind", "127.0.0.1", "--port", "0"],
                            stdout=subprocess.PIPE, text=True)
    banner = unit.stdout.readline()
    match = re.search(r"listening on (127\.0\.0\.1:\d+)", banner)
    if not match:
        unit.terminate()
        unit.wait()
        sys.exit("scan_whole: the unit simulator did not start: " + banner.strip())
    return unit, match.group(1)


def one_scan(scan_binary, args, env, workdir):
    """Returns (wall seconds, CPU seconds, peak RSS in KiB, page faults) of one scan; exits on a
    failure."""
    started = time.perf_counter()
    process = subprocess.Popen([scan_binary] + args, cwd=workdir, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    error = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if process.returncode != 0:
        sys.exit("scan_whole: the scan failed (%d): %s" % (process.returncode, error.strip()))
    return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, usage.ru_minflt + usage.ru_majflt


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--warmup", type=int, default=3)
    parser.add_argument("--seed", default="2026")
    parser.add_argument("--scan", help="the depthsurvey-scan to measure (default: the build's)")
    parser.add_argument("--against", help="another depthsurvey-scan, run in turn with the first")
    options = parser.parse_args()
    if options.runs < 1 or options.warmup < 0:
        sys.exit("scan_whole: --runs must be at least 1 and --warmup at least 0")

    # Absolute: the scans run in a folder of their own.
    build = os.path.abspath(options.build)
    scan_binary = os.path.abspath(options.scan or os.path.join(build, "tools", "depthsurvey-scan"))
    unit_binary = os.path.join(build, "tools", "depthsurvey-unit")
    programs = [scan_binary]
    if options.against:
        programs.append(os.path.abspath(options.against))
    for binary in programs + [unit_binary]:
        if not os.access(binary, os.X_OK):
            sys.exit("scan_whole: %s is missing; build it first" % binary)

    workdir = tempfile.mkdtemp(prefix="scan_whole.")
    runtime = os.path.join(workdir, "runtime")
    os.mkdir(runtime, 0o700)
    unit, address = start_unit(unit_binary)
    try:
        env = dict(os.environ)
        env.update({
            "DEPTHSURVEY_SETTINGS": os.path.join(workdir, "settings.ini"),
            "DEPTHSURVEY_WIFI_CONTROL": "none",
            "DEPTHSURVEY_UNIT_ADDRESS": address,
            "DEPTHSURVEY_MAKER_SITE": "https://maker.example",
            "DEPTHSURVEY_MAP_BASE": "https://maps.example",
            "QT_QPA_PLATFORM": "offscreen",
            "XDG_RUNTIME_DIR": runtime,
            # Each scan is archived, as it is by default, but never into the user's own archive.
            "DEPTHSURVEY_ARCHIVE_DIR": os.path.join(workdir, "archive"),
        })
        args = ["--sensor-range", "60", "--depth-range", "300", "--seed", options.seed]
        for _ in range(options.warmup):
            for program in programs:
                one_scan(program, args, env, workdir)
        runs = {program: [] for program in programs}
        for _ in range(options.runs):
            for program in programs:
                runs[program].append(one_scan(program, args, env, workdir))
    finally:
        unit.terminate()
        unit.wait()
        shutil.rmtree(workdir, ignore_errors=True)

    for program in programs:
        report(program, runs[program], options)
    if options.against:
        first, other = runs[programs[0]], runs[programs[1]]
        wall = statistics.median(a[0] / b[0] for a, b in zip(first, other))
        cpu = statistics.median(a[1] / b[1] for a, b in zip(first, other))
        print("first / against, median of the pairs: wall %.3f  cpu %.3f" % (wall, cpu))


def report(program, runs, options):
    times = sorted(run[0] * 1000.0 for run in runs)
    cpu = statistics.median(run[1] * 1000.0 for run in runs)
    peak = max(run[2] for run in runs)
    print("%s, %d runs after %d warm-up" % (program, options.runs, options.warmup))
    print("  wall ms: median %.1f  min %.1f  max %.1f" %
          (statistics.median(times), times[0], times[-1]))
    print("  cpu ms (user + system): median %.1f" % cpu)
    print("  peak RSS: %.1f MiB (median of runs %.1f MiB)" %
          (peak / 1024.0, statistics.median(run[2] for run in runs) / 1024.0))
    print("  page faults: median %d" % statistics.median(run[3] for run in runs))


if __name__ == "__main__":
    main()
