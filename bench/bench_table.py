#!/usr/bin/env python3
"""The benchmarks that carry a goal, run once and printed as one table.

    bench_table.py table BUILD_DIR [--core N] [--jobs N] [--repetitions N] [--min-time S] [--json FILE]
                      [--only PROGRAM,...]
    bench_table.py programs           the bench programs the table runs, one a line
    bench_table.py smoke PROGRAM      one short pass of every benchmark of a program (the test suite's check)

Each program runs pinned to one core (taskset; with --jobs N, N programs at once, each on a core of its
own) with Google Benchmark's JSON output. Its repetitions run interleaved in one process (the benchmarks of
the run in random order, round after round), so a measure and its anchor share the machine's moments: the
k-th repetition of each makes round k; the spans, and the rows that name a counter, time the measure and
its anchor in the same iterations, so a round's ratio compares the same moments of the machine. A ratio is the median of the rounds' ratios, printed with their
lowest and highest; a ratio goal is met only when the worse quartile of the rounds' ratios meets it. Goals
in microseconds stay only where no anchor exists: those rows say "quiet core", and the table prints the
machine's load at its start and end. The vector level is
capped for a whole run through ORR_SIMD_LIMIT (bench/blit_bench.h), with pixman held to its SSE2 rows
through PIXMAN_DISABLE at the 16-byte level, or through the benchmark's own level argument where it has
one. Every anchor is measured in the same program run as the measure it stands beside. Times are the
median processor time of the measuring thread, except where a row names a counter (the measures that time
themselves, wall clock, against an anchor timed in the same iterations) or wall time.

The presentation rows run on the window system each names: Qt's offscreen platform and SDL's dummy driver
in the process alone, or xcb and SDL's X11 driver on an X server (Xvfb, 1280 x 1024 x 24, as ./dev starts
it) that the table starts for the run and ends after it; the server is not pinned, so its own work on the
picture lands in the wall clock where the program waits for it and where the system runs the server on the
program's core.
"""

import concurrent.futures
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile

# The levels of the table: the label, ORR_SIMD_LIMIT, PIXMAN_DISABLE, the engine's level number (the
# benchmark argument) and the level name the program reports in its context.
LEVELS = {
    "best": ("best", None, None, 3, None),
    "avx2": ("AVX2", "avx2", None, 2, "avx2"),
    "sse2": ("SSE2", "ssse3", "avx2 ssse3 sse4.1", 1, "ssse3"),
}
SPAN_LEVELS = ["best", "avx2", "sse2"]

# The 24-bit spans held to pixman's time on x8r8g8b8 for the same size, warm and cold, by program.
SPANS = {
    "blit_ff": ["FF_Add_800x600", "FF_Blend128_800x600", "Rect_Blend128_800x600", "Rect_Add_800x600"],
    "blit_ft": [
        "FT_CopyAlpha_800x600",
        "FT_AddAlpha_800x600",
        "FT_Blend128Alpha_800x600",
        "FTT_CrossFade128_800x600",
        "FFB_Rule128_800x600",
        "FFBM_Mask128_800x600",
    ],
    "blit_fb": ["FB_CopyAlphaPlane_800x600", "FB_CopyIndexKey_800x600", "FB_Blend128_800x600"],
    "blit_zoom": ["ZOOM_FT_CopyAlpha_532x400_To_798x600"],
}

# Skips that say a measure cannot be taken on this machine, not that it broke.
UNAVAILABLE = {"level not on this processor", "no pixman peer", "no full screen here", "no shared present here"}


# The window systems of the presentation runs: the environment each sets, and whether it needs the run's X
# server.
PLATFORMS = {
    None: ({}, False),
    "xcb": ({"QT_QPA_PLATFORM": "xcb"}, True),
    "x11": ({"SDL_VIDEODRIVER": "x11"}, True),
}


def run_spec():
    """The program runs of the table: (key, program, filter, level key or None for the program's own,
    window system key of PLATFORMS)."""
    runs = [("display_frame", "display_frame", r"^TypicalAlphaFrame(AtLevel/[12])?$", None, None)]
    # The frame beside pixman's same frame, both held to the level (pixman reads its level when it loads).
    for level in ("avx2", "sse2"):
        runs.append(("display_frame:" + level, "display_frame", r"^TypicalAlphaFramePaired$", level, None))
    for level in SPAN_LEVELS:
        for program, names in SPANS.items():
            pattern = "^(" + "|".join(names) + ")/(paired|pixman_r8g8b8|pixman_c8_x8r8g8b8)/"
            runs.append((program + ":" + level, program, pattern, level, None))
    runs += [
        ("movie_decode", "movie_decode", r"^(BM_MovieAgainstLibav/24/[123]|BM_FilmConversion/(24|16|0)/[123]/manual_time"
         r"|BM_FilmAgainstLibav/(24|16)/[123])$", None, None),
        ("host_present", "host_present", r"^BM_PresentFrame/[01]/[123]/0/0$", None, None),
        ("host_present:xcb", "host_present", r"^BM_Present(Frame/[01]/3/0/[01]|AgainstSharedCopy/[01])$", None,
         "xcb"),
        ("d3d_frame", "d3d_frame", r"^BM_PresentHandOff$", None, None),
        ("d3d_frame:x11", "d3d_frame", r"^BM_PresentHandOff$", None, "x11"),
        ("d3d_frame:heavy", "d3d_frame", r"^BM_HeavyFrame/[12]$", None, None),
        ("qr_frame:avx2", "qr_frame", r"^BM_StageFrame$", "avx2", None),
        ("d3d_against_sdl", "d3d_against_sdl", r"^BM_FrameAgainstSdl/[12]$", None, None),
        ("syssave", "syssave", r"^BM_(SetReadMessage|Nothing|SecondMarkOfAFrame|ColdPages)SpacedLikeFrames", None, None),
        ("archives", "archives", r"^BM_FirstLookupIn(Fresh)?ArchiveOf/50000$", None, None),
    ]
    return runs


class Row:
    def __init__(self, measure, level, run, name, anchor=None, anchor_run=None, goal=None, field="cpu"):
        # goal: ("abs", microseconds) or ("ratio", the highest ratio met).
        self.measure, self.level, self.run, self.name = measure, level, run, name
        self.anchor, self.anchor_run = anchor, anchor_run or run
        self.goal, self.field = goal, field
        self.note = ""
        self.every = False  # an absolute goal every round must meet, not the rounds' median


def rows():
    out = []
    frame = {"best": "TypicalAlphaFrame", "avx2": "TypicalAlphaFrameAtLevel/2", "sse2": "TypicalAlphaFrameAtLevel/1"}
    limit = {"best": 250, "avx2": 250, "sse2": 350}
    for level in SPAN_LEVELS:
        out.append(Row("typical frame (display_frame), quiet core", level, "display_frame", frame[level],
                       goal=("abs", limit[level])))
    for level, most in (("avx2", 0.5), ("sse2", 0.7)):
        out.append(Row("typical frame against pixman's same frame", level, "display_frame:" + level,
                       "TypicalAlphaFramePaired", anchor=("counter", "pixman_us"), goal=("ratio", most),
                       field=("counter", "project_us")))
    for level in SPAN_LEVELS:
        for program, names in SPANS.items():
            for name in names:
                for temp in ("warm", "cold"):
                    # Every span at least 1.1x the speed of pixman's fast path for the same effect; the
                    # palette image's spans stand against the picture expanded beforehand into a8r8g8b8, with
                    # pixman drawing from the palette image itself (its c8 format, a generic fetch) in the note.
                    # The project and its x8r8g8b8 peer drawn in the same iterations (bench/blit_bench.h).
                    c8 = f"{name}/pixman_c8_x8r8g8b8/{temp}"
                    palette = program == "blit_fb"
                    r = Row(f"{name} {temp}", level, f"{program}:{level}", f"{name}/paired/{temp}",
                            anchor=("counter", "pixman_us"), goal=("ratio", round(1 / 1.1, 3)),
                            field=("counter", "project_us"))
                    r.also = f"{name}/pixman_r8g8b8/{temp}"
                    r.other = ("pixman c8 into x8r8g8b8", c8) if palette else None
                    out.append(r)
    for level in SPAN_LEVELS:
        n = LEVELS[level][3]
        out.append(Row("MPEG-4 640x480 decode+convert 24-bit", level, "movie_decode", f"BM_MovieAgainstLibav/24/{n}",
                       anchor=("counter", "libav_us"), goal=("ratio", 1.0), field=("counter", "ours_us")))
    # The film-like clip's conversions and stretch, each at least 1.2x the speed of swscale's (its rows held to
    # the same level); the whole picture (decode and conversion) against libavcodec + swscale in the note.
    for level in SPAN_LEVELS:
        n = LEVELS[level][3]
        for what, label in ((24, "planes to 24-bit"), (16, "planes to 16-bit"), (0, "640x480 stretched to 800x600")):
            r = Row(f"film clip {label}", level, "movie_decode", f"BM_FilmConversion/{what}/{n}/manual_time",
                    anchor=("counter", "swscale_us"), goal=("ratio", round(1 / 1.2, 3)), field=("counter", "ours_us"))
            r.whole = f"BM_FilmAgainstLibav/{what}/{n}" if what else None
            out.append(r)
    for full, where in ((0, "in a window"), (1, "full screen")):
        for level in SPAN_LEVELS:
            n = LEVELS[level][3]
            out.append(Row(f"engine present 800x600 {where}, offscreen", level, "host_present",
                           f"BM_PresentFrame/{full}/{n}/0/0", anchor=("counter", "memcpy_us"), goal=("ratio", 1.5),
                           field=("counter", "present_us")))
    # On the server the floor is a copy of the present's 1.92 MB into the shared image the server has just
    # read; beside it the present against the private copy of the frame, and waited for until the server
    # has drawn it too.
    for full, where in ((0, "in a window"), (1, "full screen")):
        out.append(Row(f"engine present 800x600 {where}, xcb (Xvfb), against its floor", "best",
                       "host_present:xcb", f"BM_PresentAgainstSharedCopy/{full}", anchor=("counter", "memcpy_us"),
                       goal=("ratio", 1.3), field=("counter", "present_us")))
        out.append(Row(f"engine present 800x600 {where}, xcb (Xvfb)", "best", "host_present:xcb",
                       f"BM_PresentFrame/{full}/3/0/0", anchor=("counter", "memcpy_us"), goal=None,
                       field=("counter", "present_us")))
        out.append(Row(f"engine present 800x600 {where}, xcb (Xvfb), drawn by the server", "best",
                       "host_present:xcb", f"BM_PresentFrame/{full}/3/0/1", anchor=("counter", "memcpy_us"),
                       goal=None, field=("counter", "present_us")))
    for run, where in (("d3d_frame", "SDL dummy"), ("d3d_frame:x11", "SDL X11 (Xvfb)")):
        out.append(Row(f"mini-game Present hand-off 800x600, {where}", "best", run, "BM_PresentHandOff",
                       anchor=("counter", "memcpy_us"), goal=("ratio", 1.5), field=("counter", "present_us")))
    out.append(Row("mini-game heavy frame (BM_HeavyFrame), quiet core", "sse2", "d3d_frame:heavy", "BM_HeavyFrame/1",
                   goal=("abs", 4000)))
    out.append(Row("mini-game stage frame (BM_StageFrame), quiet core", "avx2", "qr_frame:avx2", "BM_StageFrame",
                   goal=("abs", 5000)))
    for level in ("avx2", "sse2"):
        out.append(Row("mini-game frame's quads against SDL's software renderer", level, "d3d_against_sdl",
                       f"BM_FrameAgainstSdl/{LEVELS[level][3]}", anchor=("counter", "sdl_us"), goal=("ratio", 0.7),
                       field=("counter", "project_us")))
    mark = Row("mark a message read, p99 (16 ms frames), every round, quiet core", None, "syssave",
               "BM_SetReadMessageSpacedLikeFrames/16/iterations:600/manual_time",
               goal=("abs", 20), field=("counter", "p99_us"))
    mark.every = True
    out.append(mark)
    out.append(Row("archive first lookup, 50,000 entries, never read before, quiet core", None, "archives",
                   "BM_FirstLookupInFreshArchiveOf/50000", goal=("abs", 5000), field="real"))
    out.append(Row("archive first lookup, 50,000 entries, kept file changed, quiet core", None, "archives",
                   "BM_FirstLookupInArchiveOf/50000", goal=("abs", 5000), field="real"))
    return out


def to_us(value, unit):
    return value * {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[unit]


def bench_env(level, platform=None, display=None):
    env = dict(os.environ)
    # The headless environment, one NAME=value a line in cmake/headless.env (<root> the source tree's root);
    # a variable already set keeps its value.
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(root, "cmake", "headless.env")) as f:
        for line in f:
            m = re.match(r"([A-Z_][A-Z0-9_]*)=(.*)$", line.rstrip("\n"))
            if m:
                env.setdefault(m.group(1), m.group(2).replace("<root>", root))
    over, wants_display = PLATFORMS[platform]
    env.update(over)
    if wants_display:
        env["DISPLAY"] = display
    env.pop("ORR_SIMD_LIMIT", None)
    env.pop("PIXMAN_DISABLE", None)
    env.pop("ORR_BENCH_SMOKE", None)
    if level:
        _, limit, pixman, _, _ = LEVELS[level]
        if limit:
            env["ORR_SIMD_LIMIT"] = limit
        if pixman:
            env["PIXMAN_DISABLE"] = pixman
    return env


class XServer:
    """An Xvfb of the run's own on a display number it picks among the free ones, or none when it does not
    come up within ten seconds."""

    def __init__(self):
        self.proc, self.display = None, None
        if not shutil.which("Xvfb"):
            return
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-noreset",
                                      "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        import select

        told = b""
        while b"\n" not in told and select.select([read], [], [], 10)[0]:
            chunk = os.read(read, 64)
            if not chunk:
                break
            told += chunk
        os.close(read)
        if b"\n" in told:
            self.display = ":" + told.split(b"\n")[0].decode()
        else:
            self.stop()

    def stop(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait()
            self.proc = None


def run_program(path, args, env, core, tmp):
    out = os.path.join(tmp, "out.json")
    if os.path.exists(out):
        os.remove(out)
    cmd = ([shutil.which("taskset"), "-c", str(core)] if core is not None else []) + [path] + args
    cmd += ["--benchmark_out=" + out, "--benchmark_out_format=json", "--benchmark_format=console"]
    proc = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    data = None
    if os.path.exists(out):
        with open(out) as f:
            data = json.load(f)
    return proc, data


def cmd_table(argv):
    import argparse

    p = argparse.ArgumentParser(prog="bench_table.py table")
    p.add_argument("build")
    p.add_argument("--core", type=int, default=None)
    p.add_argument("--repetitions", type=int, default=12, help="interleaved rounds of every benchmark")
    p.add_argument("--min-time", type=float, default=0.05)
    p.add_argument("--jobs", type=int, default=1,
                   help="program runs at once, each pinned to a core of its own (the busiest machines)")
    p.add_argument("--json", default=None, help="also write every median measured here")
    p.add_argument("--only", default=None,
                   help="comma-separated programs to run (e.g. movie_decode,syssave); the other rows say not run")
    a = p.parse_args(argv)
    cores = sorted(os.sched_getaffinity(0), reverse=True)
    if a.core is not None:
        cores = [a.core] + [c for c in cores if c != a.core]
    cores = cores[: max(1, a.jobs)]
    results, contexts, failures = {}, {}, []
    load_start = os.getloadavg()
    with tempfile.TemporaryDirectory(prefix="orr-bench-table-") as tmp:
        os.makedirs(os.path.join(tmp, "runtime"), mode=0o700)
        os.environ.setdefault("XDG_RUNTIME_DIR", os.path.join(tmp, "runtime"))
        free = queue.Queue()
        for c in cores:
            free.put(c)

        def one(spec):
            key, program, pattern, level, platform = spec
            path = os.path.join(a.build, "bench", "bench_" + program)
            args = [
                "--benchmark_filter=" + pattern,
                f"--benchmark_repetitions={a.repetitions}",
                "--benchmark_enable_random_interleaving=true",
                f"--benchmark_min_time={a.min_time}",
            ]
            if program == "syssave":  # its rounds are 10 s of frames each
                args[1] = f"--benchmark_repetitions={min(a.repetitions, 5)}"
            core = free.get()
            try:
                print(f"-- {key} on core {core}", file=sys.stderr, flush=True)
                work = os.path.join(tmp, key.replace(":", "_"))
                os.makedirs(work)
                display = server.display if server is not None else None
                return spec, run_program(path, args, bench_env(level, platform, display), core, work)
            finally:
                free.put(core)

        specs = run_spec()
        if a.only:
            wanted = set(a.only.split(","))
            specs = [sp for sp in specs if sp[1] in wanted]
        server = XServer() if any(PLATFORMS[sp[4]][1] for sp in specs) else None
        if server is not None and server.display is None:
            failures.append("no X server for the xcb and X11 rows")
            specs = [sp for sp in specs if not PLATFORMS[sp[4]][1]]
        try:
            with concurrent.futures.ThreadPoolExecutor(len(cores)) as pool:
                done = list(pool.map(one, specs))
        finally:
            if server is not None:
                server.stop()
        for (key, program, pattern, level, platform), (proc, data) in done:
            if proc.returncode != 0 or data is None:
                failures.append(f"{key}: exit {proc.returncode}\n{proc.stdout[-2000:]}")
                continue
            contexts[key] = data.get("context", {})
            want = LEVELS[level][4] if level else None
            got = contexts[key].get("orr_simd_level")
            if want and got != want:
                failures.append(f"{key}: ran at level {got}, not {want}")
            rounds = {}
            for b in data.get("benchmarks", []):
                base = b.get("run_name", b["name"])
                if b.get("error_occurred"):
                    results[(key, base)] = {"error": b.get("error_message", "")}
                    continue
                if b.get("run_type") == "aggregate":
                    continue
                entry = {
                    "cpu": to_us(b["cpu_time"], b["time_unit"]),
                    "real": to_us(b["real_time"], b["time_unit"]),
                    "label": b.get("label", ""),
                }
                for k, v in b.items():
                    if isinstance(v, (int, float)) and k not in entry:
                        entry.setdefault("counters", {})[k] = v
                rounds.setdefault(base, []).append((b.get("repetition_index", 0), entry))
            for base, reps in rounds.items():
                if (key, base) in results:
                    continue
                reps = [e for _, e in sorted(reps, key=lambda x: x[0])]
                results[(key, base)] = {"cpu": median([e["cpu"] for e in reps]),
                                        "real": median([e["real"] for e in reps]),
                                        "label": reps[0]["label"],
                                        "counters": {k: median([e.get("counters", {}).get(k, 0) for e in reps])
                                                     for k in reps[0].get("counters", {})},
                                        "rounds": reps}
    table = build_table(results)
    print_table(table, cores, contexts, a, load_start)
    if a.json:
        with open(a.json, "w") as f:
            json.dump({" ".join(k): v for k, v in results.items()}, f, indent=1)
    for f in failures:
        print("FAILED " + f, file=sys.stderr)
    return 1 if failures else 0


def median(values):
    v = sorted(values)
    n = len(v)
    return None if n == 0 else (v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2)


def quantile(values, q):
    """The q-quantile of values, linear between neighbours."""
    v = sorted(values)
    if not v:
        return None
    at = q * (len(v) - 1)
    lo = int(at)
    hi = min(lo + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (at - lo)


def field_of(entry, field):
    if isinstance(field, tuple):
        return entry.get("counters", {}).get(field[1])
    return entry.get(field)


def round_ratios(results, r):
    """The ratio of each round of the row's measure to the same round of its anchor: within one iteration
    for a counter anchor, the k-th repetitions of the two benchmarks otherwise."""
    m = results.get((r.run, r.name))
    if not m or "rounds" not in m:
        return []
    if isinstance(r.anchor, tuple):
        pairs = [(field_of(e, r.field), field_of(e, r.anchor)) for e in m["rounds"]]
    else:
        a = results.get((r.anchor_run, r.anchor))
        if not a or "rounds" not in a:
            return []
        pairs = [(field_of(x, r.field), field_of(y, r.field)) for x, y in zip(m["rounds"], a["rounds"])]
    return [p / q for p, q in pairs if p is not None and q]


def value_of(results, run, name, field):
    r = results.get((run, name))
    if r is None:
        return None, "not run"
    if "error" in r:
        return None, r["error"]
    if isinstance(field, tuple):
        v = r.get("counters", {}).get(field[1])
        return (v, None) if v is not None else (None, f"no counter {field[1]}")
    return r[field], None


def build_table(results):
    table = []
    for r in rows():
        v, err = value_of(results, r.run, r.name, r.field)
        anchor = anchor_err = None
        if r.anchor:
            field = r.anchor if isinstance(r.anchor, tuple) else r.field
            name = r.name if isinstance(r.anchor, tuple) else r.anchor
            anchor, anchor_err = value_of(results, r.anchor_run, name, field)
        also = None
        if hasattr(r, "also"):
            also, _ = value_of(results, r.run, r.also, "cpu")
        ratios = round_ratios(results, r) if r.anchor else []
        ratio = median(ratios) if ratios else (v / anchor if v is not None and anchor else None)
        spread = f"{min(ratios):.2f}-{max(ratios):.2f}" if ratios else "-"
        kind, limit = r.goal if r.goal else (None, None)
        if kind is None:
            goal, met = "-", None  # context beside a goal row
        elif kind == "abs":
            goal = f"<= {limit:g} us" + (" every round" if r.every else "")
            values = [field_of(e, r.field) for e in results.get((r.run, r.name), {}).get("rounds", [])]
            values = [x for x in values if x is not None]
            if values:
                spread = f"{min(values):.1f}-{max(values):.1f} us"
            checked = max(values) if r.every and values else v
            met = checked is not None and checked <= limit
        else:
            # Met only when three rounds in four meet it (the worse quartile: ratios are time over time).
            goal = f"<= {limit:g}x anchor"
            worse = quantile(ratios, 0.75) if ratios else ratio
            met = worse is not None and worse <= limit
            if ratios:
                spread += f" (q3 {worse:.2f})"
        note = err or anchor_err or ""
        if also is not None and v is not None:
            note = f"pixman r8g8b8 {also:.1f} us ({v / also:.2f}x)"
            if r.other:
                label, name = r.other
                other, _ = value_of(results, r.run, name, "cpu")
                if other:
                    note += f"; {label} {other:.1f} us ({v / other:.2f}x)"
        if r.run == "syssave" and v is not None:
            floor, _ = value_of(results, r.run, "BM_NothingSpacedLikeFrames/16/iterations:600/manual_time",
                                ("counter", "p99_us"))
            if floor is not None:
                note = f"the same loop timing nothing: p99 {floor:.2f} us"
            warm, _ = value_of(results, r.run,
                               "BM_SecondMarkOfAFrameSpacedLikeFrames/16/iterations:600/manual_time",
                               ("counter", "p99_us"))
            cold, _ = value_of(results, r.run, "BM_ColdPagesSpacedLikeFrames/16/iterations:600/manual_time",
                               ("counter", "p99_us"))
            if warm is not None and cold is not None:
                note += f"; a frame's second mark {warm:.2f} us; 32 untouched pages read {cold:.2f} us"
        if r.run == "archives" and v is not None:
            cpu, _ = value_of(results, r.run, r.name, "cpu")
            if cpu is not None:
                note = f"wall clock; {cpu:.0f} us of this thread's processor time"
        if r.field == ("counter", "present_us") and v is not None:
            cpu, _ = value_of(results, r.run, r.name, ("counter", "ratio_cpu"))
            if cpu is not None:
                note = f"wall clock; {cpu:.2f}x by this thread's processor time"
            label = results.get((r.run, r.name), {}).get("label")
            if label:
                note += f" ({label})"
        if r.run == "d3d_against_sdl" and v is not None:
            frames = [value_of(results, r.run, r.name, ("counter", k))[0] for k in ("ratio_min", "ratio_q3", "ratio_max")]
            if None not in frames:
                note = "single frames' ratios {:.2f}-{:.2f}, q3 {:.2f}".format(frames[0], frames[2], frames[1])
        if r.run == "movie_decode" and v is not None:
            note = "swscale's rows held to " + {"best": "its own best", "avx2": "AVX2",
                                                 "sse2": "SSSE3 (its 16-byte rows)"}[r.level]
        if getattr(r, "whole", None) and v is not None:
            whole = results.get((r.run, r.whole), {})
            counters = [e.get("counters", {}) for e in whole.get("rounds", [])]
            wr = [c["ours_us"] / c["libav_us"] for c in counters if c.get("libav_us")]
            if wr:
                note = (f"decode+convert {median([c['ours_us'] for c in counters]):.0f} us against "
                        f"libavcodec+swscale {median([c['libav_us'] for c in counters]):.0f} us: "
                        f"{median(wr):.2f}x ({min(wr):.2f}-{max(wr):.2f})")
        table.append({
            "measure": r.measure,
            "level": LEVELS[r.level][0] if r.level else "-",
            "project_us": v,
            "anchor_us": anchor,
            "anchor": anchor_name(r),
            "ratio": ratio,
            "spread": spread,
            "goal": goal,
            "met": "-" if met is None else "yes" if met else "no",
            "note": note,
        })
    return table


def anchor_name(r):
    if r.anchor is None:
        return "-"
    if isinstance(r.anchor, tuple):
        names = {"libav_us": "libavcodec+swscale", "memcpy_us": "memcpy", "swscale_us": "swscale",
                 "sdl_us": "SDL software renderer", "pixman_us": "pixman x8r8g8b8"}
        return names.get(r.anchor[1], r.anchor[1])
    return "pixman c8 to x8r8g8b8" if "/pixman_c8_" in r.anchor else "pixman x8r8g8b8"


def print_table(table, cores, contexts, a, load_start):
    def num(v):
        return "-" if v is None else (f"{v:.1f}" if v < 10000 else f"{v:.0f}")

    head = ["measure", "level", "project us", "anchor", "anchor us", "ratio", "rounds' spread", "goal", "met",
            "note"]
    body = [[t["measure"], t["level"], num(t["project_us"]), t["anchor"], num(t["anchor_us"]),
             "-" if t["ratio"] is None else f"{t['ratio']:.2f}", t["spread"], t["goal"], t["met"], t["note"]]
            for t in table]
    widths = [max(len(str(x[i])) for x in [head] + body) for i in range(len(head))]
    ctx = next(iter(contexts.values()), {})
    load = os.getloadavg()
    print(f"host {ctx.get('host_name', '?')}, {ctx.get('num_cpus', '?')} cpus at {ctx.get('mhz_per_cpu', '?')} MHz, "
          f"each program pinned to one core ({', '.join(map(str, cores))}, {a.jobs} at once)")
    print(f"load average at the start {load_start[0]:.2f} {load_start[1]:.2f} {load_start[2]:.2f}, "
          f"at the end {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")
    print(f"medians of {a.repetitions} interleaved rounds (min time {a.min_time:g} s each); a ratio's spread is "
          "its rounds' lowest-highest, q3 the worse quartile that decides the goal; best = the processor's own "
          "level (pixman's own rows); SSE2 = the 16-byte rows (the engine's SSSE3 level, pixman's SSE2 rows)")
    print("| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for line in body:
        print("| " + " | ".join(str(x).ljust(w) for x, w in zip(line, widths)) + " |")
    met = sum(t["met"] == "yes" for t in table)
    print(f"goals met: {met} of {sum(t['met'] != '-' for t in table)}")


def cmd_programs(_argv):
    for program in sorted({spec[1] for spec in run_spec()}):
        print("bench_" + program)
    return 0


def cmd_smoke(argv):
    """Every benchmark of the program once with a tiny minimum time; fails on an exit, a crash or an error
    that is not one of the skips a machine may need."""
    path = argv[0]
    env = bench_env(None)
    env["ORR_BENCH_SMOKE"] = "1"  # the benchmarks' small set-ups (bench/smoke.h)
    with tempfile.TemporaryDirectory(prefix="orr-bench-smoke-") as tmp:
        proc, data = run_program(path, ["--benchmark_min_time=0.0001"], env, None, tmp)
    if proc.returncode != 0 or data is None:
        print(proc.stdout)
        print(f"{os.path.basename(path)}: exit {proc.returncode}")
        return 1
    bad = [b for b in data.get("benchmarks", [])
           if b.get("error_occurred") and b.get("error_message") not in UNAVAILABLE]
    ran = len(data.get("benchmarks", []))
    for b in bad:
        print(f"{b['name']}: {b.get('error_message')}")
    print(f"{os.path.basename(path)}: {ran - len(bad)} of {ran} benchmarks ran")
    return 1 if bad or ran == 0 else 0


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("table", "programs", "smoke"):
        print(__doc__, file=sys.stderr)
        return 2
    return {"table": cmd_table, "programs": cmd_programs, "smoke": cmd_smoke}[sys.argv[1]](sys.argv[2:])


if __name__ == "__main__":
    sys.exit(main())
