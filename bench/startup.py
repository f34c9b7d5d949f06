#!/usr/bin/env python3
"""Start-up of the window with no reader: wall time from start until the window has been
shown (the first search over COM1..COM255 included), and the peak memory of the process.

    bench/startup.py BUILD_DIR [RUNS]

Runs offscreen with an empty ports directory and no keys file, so no device is touched.
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    exe = os.path.join(build, "src", "app", "tarvik-configurator")
    with tempfile.TemporaryDirectory() as ports:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TARVIK_PORTS_DIR=ports,
                   TARVIK_KEYS_FILE=os.path.join(ports, "no-keys"))
        times = []
        for _ in range(runs):
            t0 = time.perf_counter()
            subprocess.run([exe, "--quit-when-shown"], env=env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times.append((time.perf_counter() - t0) * 1000)
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    print(f"start to window shown, no reader: median {statistics.median(times):.1f} ms, "
          f"min {min(times):.1f} ms, max {max(times):.1f} ms over {runs} runs")
    print(f"peak memory (max RSS): {peak_kib / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
