#!/usr/bin/env python3
"""Start-up of the two programs on the demo game, measured from exec.

    startup.py BUILD_DIR [--program orrisen|quillrun|both] [--runs N] [--core N] [--marks] [--wrap WORDS]

Builds nothing: it takes the programs and the demo's writers from BUILD_DIR (as ./dev build leaves them in
build/release), writes the demo game into a temporary folder with them and starts each program there as
./dev demo and ./dev quillrun do: Orrisen with no argument in a fresh copy of the game folder (its files
copied, its folders linked) with a configuration folder of its own and the machine's own sound, Quillrun in
the mini-game's folder one level below the game's (a fresh copy each run) with SDL's silent sound driver. Each run has an X server of its own (Xvfb, 1280 x 1024 x 24,
no window manager).

Two figures a run, in milliseconds after the exec: the window, when the server maps the program's first
top-level window of at least 640 x 480 (a MapNotify read off the root window); the frame, when the program
has handed its first frame to the window system, as it reports it itself with ORR_STARTUP_T0 set
("APP_FirstFrame" for Orrisen, "FirstPresent" for Quillrun). Then the medians, and the load average.
"""

import argparse
import ctypes
import os
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

FIRST_FRAME = {"orrisen": "APP_FirstFrame", "quillrun": "FirstPresent"}
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class XServer:
    """An Xvfb on a free display number it tells through -displayfd."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-noreset",
                                      "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        told = b""
        while b"\n" not in told and select.select([read], [], [], 10)[0]:
            chunk = os.read(read, 64)
            if not chunk:
                break
            told += chunk
        os.close(read)
        if b"\n" not in told:
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + told.split(b"\n")[0].decode()

    def stop(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait()
            self.proc = None


class MapWatcher(threading.Thread):
    """Notes the monotonic time of the first map of a top-level window of at least 640 x 480."""

    def __init__(self, display):
        super().__init__(daemon=True)
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open " + display)
        x.XSelectInput(self.dpy, x.XDefaultRootWindow(self.dpy), SUBSTRUCTURE_NOTIFY_MASK)
        x.XFlush(self.dpy)
        self.mapped_ns = None
        self.stopping = False

    def run(self):
        x, event, attrs = self.x, ctypes.create_string_buffer(192), ctypes.create_string_buffer(256)
        fd = x.XConnectionNumber(self.dpy)
        while not self.stopping and self.mapped_ns is None:
            if not x.XPending(self.dpy):
                select.select([fd], [], [], 0.05)
                continue
            x.XNextEvent(self.dpy, event)
            now = time.monotonic_ns()
            if ctypes.c_int.from_buffer(event, 0).value != MAP_NOTIFY:
                continue
            window = ctypes.c_ulong.from_buffer(event, 40).value  # XMapEvent.window
            if x.XGetWindowAttributes(self.dpy, window, attrs):
                width, height = ctypes.c_int.from_buffer(attrs, 8).value, ctypes.c_int.from_buffer(attrs, 12).value
                if width >= 640 and height >= 480:
                    self.mapped_ns = now

    def close(self):
        self.stopping = True
        self.join(5)
        self.x.XCloseDisplay(self.dpy)


def write_demo(build, tmp):
    data = os.path.join(tmp, "demo-data")
    subprocess.run([os.path.join(build, "demo", "make_demo"), data], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([os.path.join(build, "demo", "make_quillrun_demo"), data], check=True,
                   stdout=subprocess.DEVNULL)
    return data


def prepare_run(program, data, run):
    """The folder a run starts in, fresh."""
    shutil.rmtree(run, ignore_errors=True)
    os.makedirs(run)
    for name in os.listdir(data):
        src = os.path.join(data, name)
        if name == "quillrun":
            shutil.copytree(src, os.path.join(run, name), symlinks=True)
        elif os.path.isdir(src):
            os.symlink(src, os.path.join(run, name))
        else:
            shutil.copy(src, run)
    return run if program == "orrisen" else os.path.join(run, "quillrun")


def one_run(program, build, data, tmp, core, wrap=()):
    server = XServer()
    watcher = MapWatcher(server.display)
    watcher.start()
    folder = prepare_run(program, data, os.path.join(tmp, "run"))
    home = os.path.join(tmp, "home")
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(os.path.join(home, "runtime"), mode=0o700)
    os.makedirs(os.path.join(home, "config"))
    env = dict(os.environ)
    for k in ("QT_QPA_PLATFORM", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"):
        env.pop(k, None)
    env.update({"DISPLAY": server.display, "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
                "XDG_CONFIG_HOME": os.path.join(home, "config")})
    # As ./dev starts them: the engine with the machine's own sound, the mini-game with SDL's silent one.
    env.pop("SDL_AUDIODRIVER", None)
    if program == "quillrun":
        env["SDL_AUDIODRIVER"] = "dummy"
    path = os.path.join(build, "engine", "Orrisen") if program == "orrisen" else \
        os.path.join(build, "minigame", "game", "Quillrun")
    cmd = ([shutil.which("taskset"), "-c", str(core)] if core is not None else []) + list(wrap) + [path]
    env["ORR_STARTUP_T0"] = str(time.monotonic_ns())
    t0 = int(env["ORR_STARTUP_T0"])
    proc = subprocess.Popen(cmd, cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    marks, frame, pending = [], None, b""
    deadline = time.monotonic() + 30
    # Read as the bytes come (a buffered reader would keep lines that select() no longer sees).
    fd = proc.stderr.fileno()
    while frame is None and time.monotonic() < deadline:
        if not select.select([fd], [], [], 0.5)[0]:
            if proc.poll() is not None:
                break
            continue
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        pending += chunk
        *lines, pending = pending.split(b"\n")
        for line in lines:
            m = re.match(r"startup\s+([\d.]+) ms (\S+) \(processor ([\d.]+) ms\)(?: (\d+) page faults)?",
                         line.decode(errors="replace"))
            if m:
                marks.append((m.group(2), float(m.group(1)), float(m.group(3)), m.group(4) or "-"))
                if m.group(2) == FIRST_FRAME[program] and frame is None:
                    frame = float(m.group(1))
    waited = time.monotonic() + 10
    while watcher.mapped_ns is None and time.monotonic() < waited:
        time.sleep(0.05)
    window = (watcher.mapped_ns - t0) / 1e6 if watcher.mapped_ns is not None else None
    proc.send_signal(signal.SIGTERM)
    try:
        proc.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
    watcher.close()
    server.stop()
    return window, frame, marks


def fmt(v):
    return "-" if v is None else f"{v:.0f}"


def main():
    p = argparse.ArgumentParser(prog="startup.py")
    p.add_argument("build")
    p.add_argument("--program", choices=["orrisen", "quillrun", "both"], default="both")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--core", type=int, default=None, help="pin the program to this core")
    p.add_argument("--marks", action="store_true", help="also print each run's start-up marks")
    p.add_argument("--wrap", default="", help="words run before the program, as a profiler's command "
                   "(\"strace -f -tt -o /tmp/s.txt\"); the figures then include its cost")
    a = p.parse_args()
    a.build = os.path.abspath(a.build)
    programs = ["orrisen", "quillrun"] if a.program == "both" else [a.program]
    status = 0
    with tempfile.TemporaryDirectory(prefix="orr-startup-") as tmp:
        data = write_demo(a.build, tmp)
        for program in programs:
            windows, frames = [], []
            for i in range(a.runs):
                window, frame, marks = one_run(program, a.build, data, tmp, a.core, a.wrap.split())
                load = os.getloadavg()[0]
                print(f"{program} run {i + 1}: window {fmt(window)} ms, first frame {fmt(frame)} ms "
                      f"(load average {load:.2f})", flush=True)
                if a.marks:
                    for name, ms, cpu, faults in marks:
                        print(f"    {ms:8.1f} ms {name} (processor {cpu:.1f} ms, {faults} page faults)")
                if window is None or frame is None:
                    status = 1
                    continue
                windows.append(window)
                frames.append(frame)
            if windows:
                print(f"{program} median: window {statistics.median(windows):.0f} ms, first frame "
                      f"{statistics.median(frames):.0f} ms (load average {os.getloadavg()[0]:.2f})", flush=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
