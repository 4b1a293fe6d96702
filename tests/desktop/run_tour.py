#!/usr/bin/python3
"""The desktop tour: run_tour.py --zembrix PATH [--scenario NAME ...] [--out DIR] [--self-check]

Each scenario runs in a process of its own under dbus-run-session, with its own X server (Xvfb 1280x800),
window manager (openbox), accessibility bus and settings folders. One line per scenario, then
"N passed, N failed"; the exit status is non-zero when any scenario failed. A failed scenario leaves
<out>/<scenario>.png (the screen) and <out>/<scenario>.tree.txt (the accessibility tree) and names them.
"""

import argparse
import concurrent.futures
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import scenarios  # noqa: E402
from harness import Session, TourFailure  # noqa: E402

SCENARIO_SECONDS = 60


def make_sample(zembrix, out):
    """The sample document, made once by the tools of the program's own build."""
    folder = os.path.join(out, "sample")
    doc = os.path.join(folder, "Sample.zemFR")
    if os.path.exists(doc):
        return doc
    build = os.path.dirname(os.path.dirname(os.path.abspath(zembrix)))
    os.makedirs(folder, exist_ok=True)
    r = subprocess.run([os.path.join(ROOT, "scripts", "make-sample"), doc, build], capture_output=True, text=True,
                       timeout=600)
    if r.returncode != 0 or not os.path.exists(doc):
        sys.exit(f"the sample document could not be made: {r.stderr.strip()}")
    return doc


def run_child(args):
    """One scenario, inside its own session bus (this process runs under dbus-run-session)."""
    name = args.child
    fn = scenarios.ALL[name]
    work = os.path.join(args.out, "work", name)
    shutil.rmtree(work, ignore_errors=True)
    session = Session(work, display_base=args.display_base)
    ctx = scenarios.Context(session, args.zembrix, args.sample, ROOT, args.out, work)

    # A call on the accessibility bus can block for long: the watchdog grabs the screen and kills the program,
    # which makes every such call fail at once.
    timed_out = []

    def watchdog():
        timed_out.append(True)
        if session.display:
            session.screenshot(os.path.join(args.out, name + ".png"))
        for app in ctx.apps:
            app.kill()

    seconds = max(args.timeout, getattr(fn, "seconds", args.timeout))
    timer = threading.Timer(seconds, watchdog)
    timer.start()
    failure = None
    try:
        if getattr(fn, "needs_desktop", True):
            session.start()
        fn(ctx)
        for app in ctx.apps:
            app.check_well()  # a sanitizer report or a crash fails the scenario even after its checks held
    except TourFailure as e:
        failure = str(e)
    except Exception:
        failure = "the harness met an error:\n" + traceback.format_exc()
    timer.cancel()
    if timed_out:
        failure = f"the scenario did not end within {seconds} s; the program was killed\n(then: {failure})"
    if failure:
        for app in ctx.apps:
            report = app.crash_report()
            if report and report not in failure:
                failure += "\n" + report
        if session.display:
            shot = os.path.join(args.out, name + ".png")
            if not timed_out:
                session.screenshot(shot)
            tree = os.path.join(args.out, name + ".tree.txt")
            if ctx.apps and ctx.apps[-1].alive():
                ctx.apps[-1].dump(tree)
            else:
                with open(tree, "w") as f:
                    f.write("the program was not running: no accessibility tree\n")
            failure += f"\n  screenshot: {shot}\n  accessibility tree: {tree}"
    session.stop()
    print("RESULT " + ("pass" if not failure else "fail"))
    if failure:
        print(failure)
    return 0 if not failure else 1


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--zembrix", required=True, help="the built program")
    p.add_argument("--scenario", action="append", help="run only this scenario (repeatable)")
    p.add_argument("--out", default=None, help="where screenshots and trees go (default: beside the program)")
    p.add_argument("--display-base", type=int, default=None,
                   help="first X display number to try (default: the X server picks a free one)")
    p.add_argument("--timeout", type=int, default=SCENARIO_SECONDS, help="seconds a scenario may take")
    p.add_argument("--self-check", action="store_true",
                   help="also run a scenario that fails on purpose, to show what a failure leaves behind")
    p.add_argument("--list", action="store_true", help="list the scenarios")
    # On a two-core machine a third program side by side only makes every scenario wait on the others.
    default_jobs = max(1, min(3, len(os.sched_getaffinity(0))))
    p.add_argument("--jobs", type=int, default=int(os.environ.get("ZEMBRIX_TOUR_JOBS", str(default_jobs))),
                   help="scenarios run side by side (default 3, at most one per usable CPU)")
    p.add_argument("--child", help=argparse.SUPPRESS)
    p.add_argument("--sample", help=argparse.SUPPRESS)
    args = p.parse_args()
    args.zembrix = os.path.abspath(args.zembrix)
    if args.out is None:
        args.out = os.path.join(os.path.dirname(os.path.dirname(args.zembrix)), "desktop-tour")
    args.out = os.path.abspath(args.out)
    if args.display_base is None and os.environ.get("ZEMBRIX_TOUR_DISPLAY"):
        args.display_base = int(os.environ["ZEMBRIX_TOUR_DISPLAY"])

    if args.child:
        sys.exit(run_child(args))

    names = list(scenarios.ORDER)
    if args.self_check or os.environ.get("ZEMBRIX_TOUR_SELF_CHECK"):
        names.append("self_check")
    if args.list:
        print("\n".join(names))
        return
    if args.scenario:
        unknown = [n for n in args.scenario if n not in scenarios.ALL]
        if unknown:
            sys.exit(f"no such scenario: {', '.join(unknown)} (there are: {', '.join(scenarios.ALL)})")
        names = args.scenario
    if not os.access(args.zembrix, os.X_OK):
        sys.exit(f"no program at {args.zembrix}")
    os.makedirs(args.out, exist_ok=True)
    for n in names:
        for ext in (".png", ".tree.txt"):
            if os.path.exists(os.path.join(args.out, n + ext)):
                os.remove(os.path.join(args.out, n + ext))
    sample = make_sample(args.zembrix, args.out)

    passed = failed = 0
    started = time.monotonic()

    def run(n):
        t0 = time.monotonic()
        cmd = ["dbus-run-session", "--", "/usr/bin/python3", os.path.abspath(__file__), "--child", n,
               "--zembrix", args.zembrix, "--sample", sample, "--out", args.out, "--timeout", str(args.timeout)]
        if args.display_base is not None:
            cmd += ["--display-base", str(args.display_base)]
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                start_new_session=True)
        limit = max(args.timeout, getattr(scenarios.ALL[n], "seconds", 0)) + 30
        try:
            output, _ = proc.communicate(timeout=limit)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            output, _ = proc.communicate()
            output += f"\nRESULT fail\nthe scenario's process did not end within {limit} s: killed"
        lines = output.splitlines()
        result = [i for i, line in enumerate(lines) if line.startswith("RESULT ")]
        ok = proc.returncode == 0 and result and lines[result[-1]] == "RESULT pass"
        detail = [] if ok else (lines[result[-1] + 1:] if result else lines[-30:])
        return n, ok, time.monotonic() - t0, detail

    # Scenarios spend most of their time waiting for the program, each on its own X server and buses, so a
    # few run side by side; the longest start first.
    order = sorted(names, key=lambda n: -getattr(scenarios.ALL[n], "seconds", 0))
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for n, ok, took, detail in pool.map(run, order):
            if ok:
                passed += 1
                print(f"PASS {n} ({took:.1f} s)", flush=True)
            else:
                failed += 1
                print(f"FAIL {n} ({took:.1f} s)", flush=True)
                for line in detail:
                    print("    " + line, flush=True)
    print(f"tour took {time.monotonic() - started:.0f} s; artefacts in {args.out}")
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
