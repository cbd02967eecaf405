#!/usr/bin/env python3
"""What each desktop client costs: the client, qBittorrent and Transmission-qt, each as a real
window under one Xvfb, each in a private HOME, all inside a network namespace with only loopback
(or everything on 127.0.0.1 where none can be made). Several rounds, the order turning each round.

  footprint.py BUILD_DIR [--rounds N] [--seconds S] [--skip-idle] [--skip-work] [--only NAME,...]
               [--perf DIR]

NAME is tarvio, tarvio-opengl (the client kept on OpenGL through QSG_RHI_BACKEND), tarvio-probe
(the client without the renderer answer an earlier start kept), qbittorrent or transmission. Every
client has started once in its home before the measured starts.

Idle: each client on its start page. Work: 1,000 tasks, 980 stored (paused) and 20 downloading
from a local seeder held to 32 KiB/s each, measured with the task list shown, then with the
window unmapped. Per phase: RSS and anonymous memory at its end, CPU share of one core summed
over all threads, context switches summed over all threads, and the frames a second the window
draws (X DAMAGE notices on its top-level window, one per drawn frame).

Needs Xvfb, xdotool, the packages qbittorrent and transmission-qt (bench only, see
scripts/install-deps --bench) and the targets tarvio, dlengine, local_swarm, stand_in_service and
engine_child built in BUILD_DIR. It installs nothing.
"""
import argparse
import base64
import ctypes
import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

STORED = 980
DOWNLOADING = 20
RATE = 32 * 1024
BIG = 64 * 1024 * 1024  # outlasts every round at RATE
SMALL = 16 * 1024
# "tarvio-opengl" is the client made to keep OpenGL where it would choose the software renderer;
# "tarvio-probe" starts without the renderer answer its first start kept, so it waits for the
# probe as a first start does.
CLIENTS = ["tarvio", "tarvio-opengl", "tarvio-probe", "qbittorrent", "transmission"]


# --- the process's own figures --------------------------------------------------------------

def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime: every thread, the ended ones too


def thread_ticks(pid):
    """{(tid, name): utime + stime} of every live thread."""
    found = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                text = f.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        found[(int(tid), name)] = int(fields[11]) + int(fields[12])
    return found


def switches(pid):
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def memory(pid):
    found = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "RssAnon", "Threads"):
                found[key] = int(value.split()[0])
    return found.get("VmRSS", 0) / 1024, found.get("RssAnon", 0) / 1024, found.get("Threads", 0)


# --- frames: X DAMAGE on the client's top-level window ----------------------------------------

class XDamageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong),
                ("damage", ctypes.c_ulong), ("level", ctypes.c_int), ("more", ctypes.c_int),
                ("pad", ctypes.c_char * 256)]


class FrameCounter:
    """Counts the window's damage notices; each is subtracted at once, so one notice is one
    burst of drawing (a frame)."""

    def __init__(self, window):
        self.count = 0
        self.stop = False
        x11 = ctypes.CDLL("libX11.so.6")
        damage = ctypes.CDLL("libXdamage.so.1")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int)]
        damage.XDamageCreate.restype = ctypes.c_ulong
        damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        damage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                           ctypes.c_ulong]
        self.x11, self.damage = x11, damage
        self.display = x11.XOpenDisplay(None)
        base, error = ctypes.c_int(), ctypes.c_int()
        damage.XDamageQueryExtension(self.display, ctypes.byref(base), ctypes.byref(error))
        self.notify = base.value  # XDamageNotify is event 0 of the extension
        self.handle = damage.XDamageCreate(self.display, window, 3)  # XDamageReportNonEmpty
        x11.XFlush(self.display)
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        event = XDamageEvent()
        while not self.stop:
            while self.x11.XPending(self.display):
                self.x11.XNextEvent(self.display, ctypes.byref(event))
                if event.type == self.notify:
                    self.count += 1
                    self.damage.XDamageSubtract(self.display, self.handle, 0, 0)
                    self.x11.XFlush(self.display)
            time.sleep(0.005)

    def close(self):
        self.stop = True
        self.thread.join()
        self.x11.XCloseDisplay(self.display)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


def first_content(window, started, timeout=30):
    """Seconds from the start until the window shows more than one colour (its first page)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
    x11.XSetErrorHandler(ctypes.cast(handler, ctypes.c_void_p))
    display = x11.XOpenDisplay(None)
    deadline = time.monotonic() + timeout
    try:
        geometry = subprocess.run(["xdotool", "getwindowgeometry", str(window)],
                                  capture_output=True, text=True).stdout
        size = [line for line in geometry.splitlines() if "Geometry" in line]
        if not size:
            return None
        width, height = map(int, size[0].split()[-1].split("x"))
        while time.monotonic() < deadline:
            image = x11.XGetImage(display, window, 0, 0, width, height, 0xFFFFFFFF, 2)
            if image:
                length = image.contents.bytes_per_line * image.contents.height
                data = ctypes.string_at(image.contents.data, length)
                x11.XFree(image.contents.data)
                x11.XFree(image)
                if data != data[:4] * (length // 4):
                    return time.monotonic() - started
            time.sleep(0.01)
    finally:
        x11.XCloseDisplay(display)
    return None


def windows_of(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), ""],
                           capture_output=True, text=True).stdout.split()
    return [int(w) for w in found]


def main_window(pid, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        best = None
        for w in windows_of(pid):
            geometry = subprocess.run(["xdotool", "getwindowgeometry", str(w)],
                                      capture_output=True, text=True).stdout
            size = [line for line in geometry.splitlines() if "Geometry" in line]
            if size:
                width, height = map(int, size[0].split()[-1].split("x"))
                if width * height > 40000 and (best is None or width * height > best[0]):
                    best = (width * height, w)
        if best:
            return best[1]
        time.sleep(0.01)
    return None


# --- helpers -----------------------------------------------------------------------------------

def http_json(url, body=None, method=None, headers=None, form=None):
    data = None
    request_headers = dict(headers or {})
    if body is not None:
        data = json.dumps(body).encode()
        request_headers["Content-Type"] = "application/json"
    if form is not None:
        data = urllib.parse.urlencode(form).encode()
        request_headers["Content-Type"] = "application/x-www-form-urlencoded"
    request = urllib.request.Request(url, data=data, headers=request_headers, method=method)
    with urllib.request.urlopen(request, timeout=120) as reply:
        text = reply.read()
    try:
        return json.loads(text)
    except ValueError:
        return text.decode(errors="replace")


def post_multipart(url, fields, files):
    """POSTs a multipart form: fields {name: text}, files [(field, file name, path)]."""
    boundary = "footprint%x" % int(time.time() * 1e6)
    parts = []
    for name, value in fields.items():
        parts.append(('--%s\r\nContent-Disposition: form-data; name="%s"\r\n\r\n%s\r\n' % (
            boundary, name, value)).encode())
    for field, filename, path in files:
        with open(path, "rb") as f:
            content = f.read()
        parts.append(('--%s\r\nContent-Disposition: form-data; name="%s"; filename="%s"\r\n'
                      'Content-Type: application/x-bittorrent\r\n\r\n' % (
                          boundary, field, filename)).encode() + content + b"\r\n")
    parts.append(("--%s--\r\n" % boundary).encode())
    request = urllib.request.Request(url, data=b"".join(parts), headers={
        "Content-Type": "multipart/form-data; boundary=" + boundary})
    with urllib.request.urlopen(request, timeout=120) as reply:
        return reply.read()


def wait_line(path, prefix, timeout=600):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(path) as f:
                for line in f:
                    if line.startswith(prefix):
                        return line.strip()
        except OSError:
            pass
        time.sleep(0.1)
    sys.exit("footprint: no %r in %s" % (prefix, path))


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(check, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            if check():
                return
        except Exception:
            pass
        time.sleep(0.5)
    sys.exit("footprint: %s did not happen" % what)


def copy_tree(source, target):
    # A first start may leave its single-instance socket behind: sockets are not copied.
    def sockets(folder, names):
        return [n for n in names if stat.S_ISSOCK(os.lstat(os.path.join(folder, n)).st_mode)]
    shutil.copytree(source, target, symlinks=True, ignore=sockets)


class Bench:
    def __init__(self, args):
        self.args = args
        self.bin = os.path.join(os.path.abspath(args.build_dir), "bin")
        self.work = tempfile.mkdtemp(prefix="footprint.")
        self.helpers = []
        self.held = open(os.path.join(self.work, "held"), "w+")  # never written: inputs stay open

    def helper(self, name, argv, env=None):
        log = open(os.path.join(self.work, name + ".log"), "w")
        process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=log,
                                   stderr=subprocess.STDOUT, env=env)
        self.helpers.append(process)
        return process, log.name

    def close(self):
        for process in reversed(self.helpers):
            try:
                process.stdin.close()
            except OSError:
                pass
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    # The display, the seeder and the service stand-in are shared by every client.
    def start_shared(self):
        display = ":%d" % (100 + os.getpid() % 800)
        self.helper("xvfb", ["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                             "+extension", "DAMAGE"])
        os.environ["DISPLAY"] = display
        wait_until(lambda: subprocess.run(["xdotool", "getdisplaygeometry"],
                                          capture_output=True).returncode == 0, 30, "Xvfb")
        seeds = [{"name": "stored%04d.bin" % i, "files": [{"path": "", "size": SMALL}]}
                 for i in range(STORED)]
        seeds += [{"name": "moving%02d.bin" % i, "files": [{"path": "", "size": BIG}],
                   "uploadLimit": RATE} for i in range(DOWNLOADING)]
        if not self.args.skip_work:
            with open(os.path.join(self.work, "seeds.json"), "w") as f:
                json.dump(seeds, f)
            _, log = self.helper("swarm", [os.path.join(self.bin, "local_swarm"),
                                           os.path.join(self.work, "seeds.json"),
                                           os.path.join(self.work, "swarm.json")])
            wait_line(log, "ready", timeout=900)
            with open(os.path.join(self.work, "swarm.json")) as f:
                self.swarm = json.load(f)
        ok = {"body": {"statusCode": 200, "msg": ""}}
        envelope = {"statusCode": 200, "msg": 10000, "data": [], "pagesize": 0}
        script = {"GET /": [{"body": {}}], "POST /api/report/download_start/": [ok],
                  "GET /api/report/download_success/": [ok], "*": [{"body": envelope}]}
        with open(os.path.join(self.work, "service.json"), "w") as f:
            json.dump(script, f)
        _, log = self.helper("service", [os.path.join(self.bin, "stand_in_service"),
                                         os.path.join(self.work, "service.json")])
        self.api = "http://127.0.0.1:%s/api" % wait_line(log, "port ").split()[1]

    def magnet(self, torrent):
        return "magnet:?xt=urn:btih:%s&dn=%s&tr=%s" % (
            torrent["infoHash"], torrent["name"], urllib.parse.quote(self.swarm["announce"], ""))

    def home_env(self, home):
        env = dict(os.environ)
        env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config",
                   XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache",
                   XDG_STATE_HOME=home + "/.local/state", TMPDIR=home + "/tmp",
                   XDG_RUNTIME_DIR=home + "/run", DLENGINE_LOCAL_ONLY="1",
                   TARVIO_PRIMARY_URL=self.api, TARVIO_FALLBACK_URL=self.api, TARVIO_CRASH_DSN="",
                   TARVIO_TRACKER_SUBSCRIPTIONS=self.api + "/trackers.txt",
                   TARVIO_TRACKER_CDN=self.api, TARVIO_TRACKER_PROXY=self.api,
                   TARVIO_TRACKER_PROXY_MIRROR=self.api, TARVIO_COMMUNITY_URL=self.api)
        env.pop("QT_QPA_PLATFORM", None)
        for d in (".config", ".local/share", ".cache", ".local/state", "tmp", "run", "Documents",
                  "Downloads"):
            os.makedirs(os.path.join(home, d), exist_ok=True)
        os.chmod(home + "/run", 0o700)
        return env

    # --- each client: its command, its private HOME, its task list -----------------------------

    def command(self, name, home):
        if name == "tarvio":
            return [os.path.join(home, "client", "tarvio")]
        if name == "qbittorrent":
            return ["qbittorrent", "--no-splash"]
        return ["transmission-qt", "-g", home + "/.config/transmission"]

    def prepare_home(self, name, home, work):
        env = self.home_env(home)
        if name == "tarvio":
            os.makedirs(home + "/client")
            for entry in os.listdir(self.bin):
                if entry in ("tarvio", "libtarvio_qrscan.so") or entry.startswith("libdlengine.so"):
                    shutil.copy2(os.path.join(self.bin, entry), home + "/client", follow_symlinks=False)
        elif name == "qbittorrent":
            port = free_port()
            os.makedirs(home + "/.config/qBittorrent")
            with open(home + "/.config/qBittorrent/qBittorrent.conf", "w") as f:
                f.write("""[LegalNotice]
Accepted=true
[Application]
FileLogger\\Enabled=false
[BitTorrent]
Session\\DHTEnabled=false
Session\\LSDEnabled=false
Session\\PeXEnabled=false
Session\\Interface=lo
Session\\InterfaceName=lo
Session\\InterfaceAddress=127.0.0.1
Session\\Port=%d
Session\\MaxActiveDownloads=-1
Session\\MaxActiveTorrents=-1
Session\\MaxActiveUploads=-1
Session\\QueueingSystemEnabled=false
Session\\AddTorrentPaused=false
Session\\DefaultSavePath=%s/Downloads
[Network]
PortForwardingEnabled=false
[Preferences]
General\\StartMinimized=false
General\\CloseToTray=false
General\\ExitConfirm=false
Connection\\UPnP=false
Advanced\\trackerPort=0
Downloads\\SavePath=%s/Downloads
WebUI\\Enabled=%s
WebUI\\Address=127.0.0.1
WebUI\\Port=%d
WebUI\\LocalHostAuth=false
WebUI\\CSRFProtection=false
WebUI\\HostHeaderValidation=false
General\\Locale=en
""" % (free_port(), home, home, "true" if work else "false", port))
            self.ports = getattr(self, "ports", {})
            self.ports[home] = port
        else:
            port = free_port()
            os.makedirs(home + "/.config/transmission")
            with open(home + "/.config/transmission/settings.json", "w") as f:
                json.dump({"dht-enabled": False, "lpd-enabled": False, "pex-enabled": False,
                           "utp-enabled": True, "port-forwarding-enabled": False,
                           "bind-address-ipv4": "127.0.0.1", "bind-address-ipv6": "::1",
                           "peer-port": free_port(), "rpc-enabled": work,
                           "rpc-bind-address": "127.0.0.1", "rpc-port": port,
                           "rpc-authentication-required": False, "rpc-whitelist-enabled": False,
                           "rpc-host-whitelist-enabled": False, "download-queue-enabled": False,
                           "seed-queue-enabled": False, "download-dir": home + "/Downloads",
                           "blocklist-enabled": False, "start-added-torrents": True,
                           "show-options-window": False, "remote-session-enabled": False,
                           "prompt-before-exit": False, "show-notification-area-icon": False,
                           "show-toolbar": True, "show-filterbar": True, "show-statusbar": True,
                           "watch-dir-enabled": False, "inhibit-desktop-hibernation": False,
                           "speed-limit-up": 0, "speed-limit-up-enabled": False}, f)
            self.ports = getattr(self, "ports", {})
            self.ports[home] = port
        if work:
            self.add_tasks(name, home, env)
        if name == "tarvio" or not work:
            self.first_start(name, home, env)
        return env

    def first_start(self, name, home, env):
        """Every measured start is a later one: each client has run once in its home before
        (its caches filled, its files read once)."""
        process = subprocess.Popen(self.command(name, home), env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            if main_window(process.pid) is None:
                print("footprint: %s showed no window at its first start" % name,
                      file=sys.stderr)
            time.sleep(3)
        finally:
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=60)

    def add_tasks(self, name, home, env):
        stored = [t for t in self.swarm["torrents"] if t["name"].startswith("stored")]
        moving = [t for t in self.swarm["torrents"] if t["name"].startswith("moving")]
        if name == "tarvio":
            self.add_tarvio_tasks(home, env, stored, moving)
            return
        process = subprocess.Popen(self.command(name, home), env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            if name == "qbittorrent":
                self.add_qbittorrent_tasks(home, stored, moving)
            else:
                self.add_transmission_tasks(home, stored, moving)
        finally:
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=60)

    def add_tarvio_tasks(self, home, env, stored, moving):
        # The engine on the client's own store first: 1,000 tasks, the stored ones paused.
        storage = home + "/Documents/downloads"
        os.makedirs(storage, exist_ok=True)
        engine = subprocess.Popen([os.path.join(self.bin, "engine_child"), storage, "bench"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                  env=env)
        line = engine.stdout.readline().split()
        base = "http://127.0.0.1:%s/api/v1" % line[1]
        headers = {"X-Api-Token": "bench"}
        config = http_json(base + "/config", headers=headers)["data"]
        config["maxRunning"] = DOWNLOADING
        http_json(base + "/config", config, "PUT", headers)

        def create(torrent, pause):
            # From the seeder's .torrent: the metadata needs no peer, so no resolve waits on one.
            resolved = http_json(base + "/resolve", {"url": torrent["torrentFile"], "extra": {
                "trackers": [self.swarm["announce"]]}}, headers=headers)["data"]
            if not resolved:
                sys.exit("footprint: the engine could not resolve " + torrent["name"])
            made = http_json(base + "/tasks", {"rid": resolved["id"], "opt": {
                "name": torrent["name"], "path": storage, "selectFiles": [], "extra": {}}},
                headers=headers)["data"]
            if pause:
                http_json(base + "/tasks/%s/pause" % made, None, "PUT", headers)

        # The moving ones first: they take every running place, so each stored one waits until
        # it is paused and none of them finishes.
        for t in moving:
            create(t, False)
        from concurrent.futures import ThreadPoolExecutor
        with ThreadPoolExecutor(8) as pool:
            list(pool.map(lambda t: create(t, True), stored))
        listed = http_json(base + "/tasks", headers=headers)["data"]
        states = {}
        for task in listed:
            states[task["status"]] = states.get(task["status"], 0) + 1
        print("footprint: the client's engine holds %s" % json.dumps(states), flush=True)
        engine.stdin.close()
        engine.wait(timeout=60)
        # The client's task table: one row a task, keyed by its magnet link, as the client
        # stores them.
        import sqlite3
        with sqlite3.connect(home + "/client/_downloads.db") as db:
            db.execute("CREATE TABLE downloads (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
                       "infohash TEXT, url TEXT,  savepath TEXT, createAt INTEGER, status TEXT, "
                       "source TEXT)")
            rows = [(t["name"], "magnet:?xt=urn:btih:" + t["infoHash"], "",
                     storage + "/" + t["name"], 1765900000000 + i,
                     "DownloadStatus." + ("Paused" if i < len(stored) else "Downloading"),
                     "Source.Other") for i, t in enumerate(stored + moving)]
            db.executemany("INSERT INTO downloads (name, infohash, url, savepath, createAt, "
                           "status, source) VALUES (?, ?, ?, ?, ?, ?, ?)", rows)
            db.execute("PRAGMA user_version = 5")

    def add_qbittorrent_tasks(self, home, stored, moving):
        base = "http://127.0.0.1:%d/api/v2" % self.ports[home]
        wait_until(lambda: http_json(base + "/app/version"), 60, "qBittorrent's API")
        # The same .torrent files as the client's, so both hold the metadata of every task.
        for group, paused in ((moving, "false"),) + tuple(
                (stored[i:i + 100], "true") for i in range(0, len(stored), 100)):
            post_multipart(base + "/torrents/add", {
                "paused": paused, "savepath": home + "/Downloads"},
                [("torrents", t["name"] + ".torrent", t["torrentFile"]) for t in group])
        wait_until(lambda: len(http_json(base + "/torrents/info")) >= STORED + DOWNLOADING, 300,
                   "qBittorrent's 1,000 torrents")
        time.sleep(3)

    def add_transmission_tasks(self, home, stored, moving):
        url = "http://127.0.0.1:%d/transmission/rpc" % self.ports[home]
        session = {"id": ""}

        def rpc(method, arguments):
            for _ in range(2):
                request = urllib.request.Request(url, json.dumps(
                    {"method": method, "arguments": arguments}).encode(),
                    {"X-Transmission-Session-Id": session["id"]})
                try:
                    with urllib.request.urlopen(request, timeout=60) as reply:
                        return json.load(reply)
                except urllib.error.HTTPError as e:
                    if e.code != 409:
                        raise
                    session["id"] = e.headers["X-Transmission-Session-Id"]
            raise RuntimeError("no session id")

        wait_until(lambda: rpc("session-get", {}), 60, "Transmission's RPC")
        for t in moving + stored:
            with open(t["torrentFile"], "rb") as f:
                metainfo = base64.b64encode(f.read()).decode()
            rpc("torrent-add", {"metainfo": metainfo, "paused": t in stored})
        time.sleep(3)

    # --- one measured run of one client --------------------------------------------------------

    def measure(self, pid, window, seconds, profile=None):
        counter = FrameCounter(window) if window else None
        ticks, ctx, t0 = cpu_ticks(pid), switches(pid), time.monotonic()
        per_thread = thread_ticks(pid)
        if profile:
            # A profile costs CPU itself: the figures of such a run are not the client's.
            subprocess.run(["perf", "record", "-q", "-F", "250", "--call-graph", "dwarf,16384",
                            "-p", str(pid), "-o", profile, "--", "sleep", str(seconds)],
                           stdout=subprocess.DEVNULL)
        else:
            time.sleep(seconds)
        ticks, ctx = cpu_ticks(pid) - ticks, switches(pid) - ctx
        elapsed = time.monotonic() - t0
        tick = os.sysconf("SC_CLK_TCK")
        busiest = sorted(((t - per_thread.get(key, 0), key) for key, t in thread_ticks(pid).items()),
                         reverse=True)[:5]
        frames = 0
        if counter:
            frames = counter.count
            counter.close()
        rss, anon, threads = memory(pid)
        return {"rss": rss, "anon": anon, "threads": threads,
                "cpu": 100.0 * ticks / os.sysconf("SC_CLK_TCK") / elapsed,
                "ctx": ctx / elapsed, "fps": frames / elapsed,
                # The five busiest threads: "tid name": CPU % of a core.
                "threads_cpu": {"%d %s" % key: round(100.0 * t / tick / elapsed, 2)
                                for t, key in busiest if t > 0}}

    def profile(self, client, phase, round_no):
        if not self.args.perf or not client.startswith("tarvio"):
            return None
        os.makedirs(self.args.perf, exist_ok=True)
        return os.path.join(os.path.abspath(self.args.perf),
                            "%s-%s-%d.perf" % (client, phase, round_no + 1))

    def show_task_list(self, name, window):
        if not name.startswith("tarvio"):
            return  # both open on their task list
        # The client's bottom bar: the downloads tab, second of three.
        subprocess.run(["xdotool", "mousemove", "--window", str(window), "240", "770", "click",
                        "1"])

    def run_one(self, client, work, round_no):
        name = client.split("-")[0]
        home = os.path.join(self.work, "%s-%s-%d" % (client, "work" if work else "idle", round_no))
        template = os.path.join(self.work, "template-%s-%s" % (name, "work" if work else "idle"))
        if not os.path.exists(template):
            os.makedirs(template)
            self.prepare_home(name, template, work)
        copy_tree(template, home)
        env = self.home_env(home)
        if client == "tarvio-opengl":
            env["QSG_RHI_BACKEND"] = "opengl"
        if client == "tarvio-probe":
            for folder, _, files in os.walk(home + "/.cache"):
                if "renderer.ini" in files:
                    os.remove(os.path.join(folder, "renderer.ini"))
        if name == "transmission":
            settings = home + "/.config/transmission/settings.json"
            with open(settings) as f:
                text = f.read().replace(template, home)
            with open(settings, "w") as f:
                f.write(text)
        elif name == "qbittorrent":
            conf = home + "/.config/qBittorrent/qBittorrent.conf"
            with open(conf) as f:
                text = f.read().replace(template, home).replace("WebUI\\Enabled=true",
                                                               "WebUI\\Enabled=false")
            with open(conf, "w") as f:
                f.write(text)
        started = time.monotonic()
        process = subprocess.Popen(self.command(name, home), env=env, stdin=subprocess.DEVNULL,
                                   stdout=open(home + "/out.log", "w"), stderr=subprocess.STDOUT)
        window = main_window(process.pid)
        mapped = time.monotonic() - started
        drawn = first_content(window, started) if window else None
        results = {}
        try:
            if window is None:
                print("footprint: %s showed no window" % name, file=sys.stderr)
                return results
            if not work:
                time.sleep(self.args.settle)
                results["idle"] = self.measure(process.pid, window, self.args.seconds)
            else:
                time.sleep(self.args.settle)
                self.show_task_list(name, window)
                time.sleep(5)
                results["shown"] = self.measure(process.pid, window, self.args.seconds,
                                                self.profile(client, "shown", round_no))
                for w in windows_of(process.pid):
                    subprocess.run(["xdotool", "windowunmap", str(w)])
                time.sleep(3)
                results["hidden"] = self.measure(process.pid, None, self.args.seconds,
                                                 self.profile(client, "hidden", round_no))
            results["mapped"] = round(mapped, 3)
            results["drawn"] = drawn and round(drawn, 3)
        finally:
            if process.poll() is not None:
                # It ended before it was asked to: its figures are void, its log says why.
                results["ended"] = process.returncode
                with open(home + "/out.log", errors="replace") as log:
                    print("footprint: %s ended by itself (%s):\n%s" % (
                        client, process.returncode, "".join(log.readlines()[-15:])),
                        file=sys.stderr)
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            shutil.rmtree(home, ignore_errors=True)
        return results


def summary(rows, name, phase):
    got = [r[phase] for r in rows.get(name, []) if phase in r]
    if not got:
        return None
    def span(key, fmt):
        values = sorted(g[key] for g in got)
        low, high = fmt % values[0], fmt % values[-1]
        return low if low == high else "%s-%s" % (low, high)
    return {"rss": span("rss", "%.0f"), "anon": span("anon", "%.1f"), "cpu": span("cpu", "%.2f"),
            "ctx": span("ctx", "%.0f"), "fps": span("fps", "%.2f"),
            "threads": span("threads", "%d"), "n": len(got),
            "cpu_median": sorted(g["cpu"] for g in got)[len(got) // 2],
            "rss_median": sorted(g["rss"] for g in got)[len(got) // 2],
            "anon_median": sorted(g["anon"] for g in got)[len(got) // 2]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--settle", type=float, default=8)
    parser.add_argument("--skip-work", action="store_true")
    parser.add_argument("--skip-idle", action="store_true")
    parser.add_argument("--perf", metavar="DIR",
                        help="record a perf profile of the client in each work phase into DIR "
                             "(the CPU figures of such a run include perf's own cost)")
    parser.add_argument("--only", default="tarvio,qbittorrent,transmission",
                        help="of " + ",".join(CLIENTS))
    args = parser.parse_args()
    clients = [c for c in args.only.split(",") if c in CLIENTS]

    # A namespace with only loopback when one can be made; the bench runs again inside it.
    if not os.environ.get("FOOTPRINT_NETNS"):
        for unshare in (["unshare", "-n"], ["unshare", "-rn"]):
            if subprocess.run(unshare + ["true"], capture_output=True).returncode == 0:
                os.execvpe(unshare[0], unshare + [sys.executable] + sys.argv,
                           dict(os.environ, FOOTPRINT_NETNS="own"))
        print("footprint: no network namespace; everything stays on 127.0.0.1", file=sys.stderr)
        os.environ["FOOTPRINT_NETNS"] = "host"
    if os.environ["FOOTPRINT_NETNS"] == "own":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)

    bench = Bench(args)
    rows = {}
    try:
        bench.start_shared()
        phases = ([] if args.skip_idle else [False]) + ([] if args.skip_work else [True])
        for work in phases:
            for round_no in range(args.rounds):
                order = clients[round_no % len(clients):] + clients[:round_no % len(clients)]
                for name in order:
                    got = bench.run_one(name, work, round_no)
                    rows.setdefault(name, []).append(got)
                    print("round %d %s %s: %s" % (round_no + 1, "work" if work else "idle", name,
                                                  json.dumps(got)), flush=True)
    finally:
        bench.close()

    print("\n| client | phase | RSS MiB | anonymous MiB | CPU % of a core | context switches/s "
          "| frames/s | threads | rounds |")
    print("|---|---|---|---|---|---|---|---|---|")
    for phase in ("idle", "shown", "hidden"):
        for name in clients:
            s = summary(rows, name, phase)
            if s:
                print("| %s | %s | %s | %s | %s | %s | %s | %s | %d |" % (
                    name, phase, s["rss"], s["anon"], s["cpu"], s["ctx"], s["fps"],
                    s["threads"], s["n"]))
    for phase in ("idle", "shown", "hidden"):
        for client in ("tarvio", "tarvio-opengl"):
            ours, peer = summary(rows, client, phase), summary(rows, "qbittorrent", phase)
            if ours and peer:
                print("%s, %s / qBittorrent (medians): RSS %.2f, anonymous %.2f, CPU %.2f" % (
                    phase, client, ours["rss_median"] / peer["rss_median"],
                    ours["anon_median"] / max(peer["anon_median"], 0.1),
                    ours["cpu_median"] / max(peer["cpu_median"], 0.01)))
    for client in clients:
        starts = [r["drawn"] for r in rows.get(client, []) if r.get("drawn")]
        if starts:
            print("%s: first page drawn %s s after the start" % (
                client, ", ".join("%.2f" % t for t in starts)))


if __name__ == "__main__":
    main()
