"""Helpers of the benchmark run scripts' Python parts: the figures a Windows benchmark
printed, and the median wall time of a native command."""
import os
import statistics
import subprocess
import time


def read_tagged(path, tag, convert):
    """The "TAG name value" lines of a program's output, as {name: convert(value)}."""
    values = {}
    for line in open(path):
        if line.startswith(tag + " "):
            _, name, value = line.split()
            values[name] = convert(value)
    return values


def read_figures(path):
    """The "FIGURE name milliseconds" lines of a benchmark's output, as a dict."""
    return read_tagged(path, "FIGURE", float)


def read_times(path):
    """The medians of the "TIMES name ms..." lines of a benchmark's output, every line of a
    name pooled: several passes of one program make one figure."""
    runs = {}
    for line in open(path):
        if line.startswith("TIMES "):
            parts = line.split()
            runs.setdefault(parts[1], []).extend(float(v) for v in parts[2:])
    return {name: statistics.median(v) for name, v in runs.items() if v}


def read_passes(path):
    """The medians of the "TIMES name ms..." lines of each pass of a file that several
    passes appended to, each begun by a "PASS n" line: a list of {name: median}."""
    passes = []
    for line in open(path):
        if line.startswith("PASS "):
            passes.append({})
        elif line.startswith("TIMES ") and passes:
            parts = line.split()
            if len(parts) > 2:
                passes[-1][parts[1]] = statistics.median(float(v) for v in parts[2:])
    return passes


def spread(values):
    """Median, lowest and highest of a list of figures."""
    return statistics.median(values), min(values), max(values)


def read_threads(path):
    """The "THREADS name n" lines of an anchor's output: the threads each case ran on."""
    return read_tagged(path, "THREADS", int)


def time_command(cmd, runs, env_extra=None, quiet=True):
    """Median, min and max wall time in milliseconds of runs runs of cmd; one run before
    them warms the file cache and is not counted. Output is discarded (stderr too when
    quiet); a failing run raises."""
    env = dict(os.environ, **(env_extra or {}))
    stderr = subprocess.DEVNULL if quiet else None
    times = []
    for i in range(runs + 1):
        t0 = time.perf_counter()
        subprocess.run(cmd, env=env, check=True, stdout=subprocess.DEVNULL, stderr=stderr)
        if i:
            times.append((time.perf_counter() - t0) * 1000)
    return statistics.median(times), min(times), max(times)
