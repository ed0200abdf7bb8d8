#!/usr/bin/python3
"""Batch scaling: the command line on N statements (hard links to the samples
in examples/) with --consolidado, measuring wall time and the peak resident
memory of the main process and of its worker processes.

    bench/batch_scale.py [--binary build/quelmora] [--workers J] N [N ...]

Peaks are read from /proc/PID/status (VmHWM) while the processes run; the
main process is also bounded by the rusage of wait4, which sees its last moments.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def vm_hwm_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def children(pid):
    out = set()
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tid}/children") as f:
                out.update(int(c) for c in f.read().split())
    except OSError:
        pass
    return out


def run(binary, n, workers, scratch):
    samples = sorted(os.path.join(ROOT, "examples", f) for f in os.listdir(os.path.join(ROOT, "examples"))
                     if f.lower().endswith(".pdf"))
    inputs = os.path.join(scratch, f"in-{n}")
    out = os.path.join(scratch, f"out-{n}")
    os.makedirs(inputs)
    for i in range(n):
        # One folder per hundred files, as an accounting firm keeps them.
        folder = os.path.join(inputs, f"cliente{i // 100:04d}")
        os.makedirs(folder, exist_ok=True)
        src = samples[i % len(samples)]
        os.link(src, os.path.join(folder, f"{i:06d} {os.path.basename(src)}"))
    cmd = [binary, inputs, "-d", out, "--consolidado", os.path.join(out, "CONSOLIDADO.xlsx")]
    if workers:
        cmd += ["-j", str(workers)]
    start = time.monotonic()
    log = open(os.path.join(scratch, f"stdout-{n}.txt"), "w+")
    proc = subprocess.Popen(cmd, stdout=log, stderr=subprocess.DEVNULL)
    main_peak = 0
    worker_peak = {}
    while True:
        main_peak = max(main_peak, vm_hwm_kib(proc.pid))
        for c in children(proc.pid):
            worker_peak[c] = max(worker_peak.get(c, 0), vm_hwm_kib(c))
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        time.sleep(0.2)
    proc.returncode = os.waitstatus_to_exitcode(status)
    # ru_maxrss is the largest of the process and its reaped workers: when it
    # exceeds every worker seen, it is the main process's own exact peak.
    if usage.ru_maxrss > max(worker_peak.values(), default=0):
        main_peak = max(main_peak, usage.ru_maxrss)
    log.seek(0)
    stdout = log.read()
    last = ""
    wall = time.monotonic() - start
    for line in stdout.splitlines():
        if line.startswith("[OK] Consolidado") or line.startswith("Procesados"):
            last += line + " | "
    return {
        "n": n,
        "wall_s": wall,
        # CPU of the main process and its workers: steadier than wall time
        # when other work shares the machine.
        "cpu_s": usage.ru_utime + usage.ru_stime,
        "load": os.getloadavg()[1],
        "per_file_ms": 1000 * wall / n,
        "main_peak_mib": main_peak / 1024,
        "worker_peak_mib": max(worker_peak.values(), default=0) / 1024,
        "workers": len(worker_peak),
        "status": proc.returncode,
        "summary": last,
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "quelmora"))
    ap.add_argument("--workers", type=int, default=0)
    ap.add_argument("sizes", type=int, nargs="+")
    args = ap.parse_args()
    scratch = tempfile.mkdtemp(prefix="quelmora-scale-")
    try:
        for n in args.sizes:
            r = run(args.binary, n, args.workers, scratch)
            print(f"{r['n']:>7} statements: {r['wall_s']:8.1f} s wall, {r['per_file_ms']:6.2f} ms/file, "
                  f"CPU {r['cpu_s']:8.1f} s ({1000 * r['cpu_s'] / r['n']:6.2f} ms/file), load {r['load']:.1f}, "
                  f"main peak {r['main_peak_mib']:7.1f} MiB, worker peak {r['worker_peak_mib']:6.1f} MiB "
                  f"({r['workers']} workers), status {r['status']}; {r['summary']}", flush=True)
            shutil.rmtree(os.path.join(scratch, f"out-{n}"), ignore_errors=True)
            shutil.rmtree(os.path.join(scratch, f"in-{n}"), ignore_errors=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
