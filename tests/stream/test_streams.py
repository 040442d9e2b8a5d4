#!/usr/bin/python3
"""Network streams through `dovrane --probe-input`, against real servers on loopback in a temp folder:
icecast2 fed by ffmpeg (MP3, Opus, FLAC mounts), HLS segments from ffmpeg served over HTTP, RTP L24 with
its SDP file, SRT from an ffmpeg listener, and a table of bad sources that must each give a clear one-line reason, no crash, and never
the URL's user, password or query.
test_streams.py --program P"""

import argparse
import concurrent.futures
import ctypes
import functools
import http.server
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tools"))
import dovrane_rig as rig  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--program", default="build/dovrane")
args = parser.parse_args()
TONE = "aevalsrc=0.1*sin(2*PI*1000*t)|0.1*sin(2*PI*1000*t):s=44100"  # -20 dBFS on both sides
MONO = "aevalsrc=0.1*sin(2*PI*1000*t):s=44100"
SIX = "aevalsrc=0.1*sin(2*PI*1000*t)|0.05*sin(2*PI*1000*t)" + "|0.5*sin(2*PI*1000*t)" * 4 + ":s=48000:c=5.1"  # L -20, R -26
FFMPEG = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin"]
failures, children = [], []
tmp = tempfile.mkdtemp(prefix="dovrane-streams-")


def free_port(even=False):
    """A free loopback port; even=True: an even one with the one above it free too, as RTP wants."""
    while True:
        with socket.socket(type=socket.SOCK_DGRAM if even else socket.SOCK_STREAM) as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        if not even:
            return port
        port &= ~1
        try:
            for p in (port, port + 1):
                socket.socket(type=socket.SOCK_DGRAM).bind(("127.0.0.1", p))
            return port
        except OSError:
            continue


def spawn(cmd, **kw):
    # PR_SET_PDEATHSIG: SIGTERM when we die, even by SIGKILL (a CTest time-out).
    p = subprocess.Popen(cmd, preexec_fn=lambda: ctypes.CDLL(None).prctl(1, signal.SIGTERM), **kw)
    children.append(p)
    return p


def wait_for(what, ok, secs=15):
    end = time.monotonic() + secs
    while time.monotonic() < end:
        if ok():
            return
        time.sleep(0.2)
    sys.exit("test_streams: %s never happened" % what)


def probe(source, seconds=4):
    r = subprocess.run([args.program, "--probe-input", source, "--seconds", str(seconds)], capture_output=True,
                       text=True, timeout=seconds + 20)
    return r.returncode, r.stdout, r.stderr


def check(ok, name, what, out):
    print("%-14s %s %s" % (name, "ok  " if ok else "FAIL", what))
    if not ok:
        failures.append(name)
        print("   stdout: %r\n   stderr: %r" % (out[1], out[2]))


def check_audio(name, source, says, left=-20, right=-20):
    """Audio arrives, described as says, and each side's median peak is within 1 dB of what was sent."""
    out = probe(source, 5)
    found = re.findall(r"^L (-?[\d.]+) dBFS  R (-?[\d.]+)", out[1], re.M)
    levels = [statistics.median(float(f[i]) for f in found) if found else None for i in (0, 1)]
    desc = out[1].splitlines()[0] if out[1] else ""
    check(out[0] == 0 and desc.startswith(says) and None not in levels and abs(levels[0] - left) <= 1
          and abs(levels[1] - right) <= 1, name, "%s; median peaks %s dBFS of %d" % (desc, levels, len(found)), out)
    return out


class Web(http.server.SimpleHTTPRequestHandler):
    """Static files of the temp folder (the HLS segments), plus a few bad sources."""

    def log_message(self, *a):
        pass

    def do_GET(self):
        if self.path == "/page":
            return self.reply("text/html; charset=utf-8", b"<html><body>Radio Example</body></html>" * 50)
        if self.path in ("/noise", "/ratechange"):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream" if self.path == "/noise" else "audio/mpeg")
            self.end_headers()
            parts = [open(os.path.join(tmp, f), "rb").read() for f in ("r44.mp3", "r22.mp3")]
            try:
                for i in range(200):
                    self.wfile.write(os.urandom(16384) if self.path == "/noise" else parts[i % 2])
                    time.sleep(0.1 if self.path == "/noise" else 1.0)
            except OSError:
                pass
            return None
        return super().do_GET()

    def reply(self, kind, body):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def icecast():
    port, _ = rig.icecast(tmp, spawn)
    mounts = [("live", ["-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3"], "audio/mpeg"),
              ("live.opus", ["-c:a", "libopus", "-b:a", "96k", "-f", "ogg"], "audio/ogg"),
              ("live.flac", ["-c:a", "flac", "-f", "ogg"], "audio/ogg")]
    for mount, codec, kind in mounts:
        spawn(FFMPEG + ["-re", "-f", "lavfi", "-i", TONE] + codec +
              ["-content_type", kind, "icecast://source:pw@127.0.0.1:%d/%s" % (port, mount)])
    time.sleep(3)  # the sources connect and icecast fills its burst
    # A title with a terminal escape in it, which must reach the output escaped.
    auth = urllib.request.HTTPBasicAuthHandler()
    auth.add_password("Icecast2 Server", "http://127.0.0.1:%d/" % port, "admin", "pw2")
    urllib.request.build_opener(auth).open("http://127.0.0.1:%d/admin/metadata?mount=/live&mode=updinfo&song="
                                           "Morning%%20Show%%1B%%5B31m" % port, timeout=5).read()
    return port


def main():
    os.chmod(tmp, 0o777)  # icecast2 run as root writes its logs as nobody
    web_port = free_port()
    web = http.server.ThreadingHTTPServer(("127.0.0.1", web_port), functools.partial(Web, directory=tmp))
    threading.Thread(target=web.serve_forever, daemon=True).start()
    web_url = "http://127.0.0.1:%d" % web_port

    # HLS and RTP start first, so their segments and packets flow while icecast comes up.
    os.mkdir(os.path.join(tmp, "hls"))
    spawn(FFMPEG + ["-re", "-f", "lavfi", "-i", TONE, "-c:a", "aac", "-b:a", "128k", "-f", "hls", "-hls_time",
                    "2", "-hls_list_size", "6", os.path.join(tmp, "hls", "live.m3u8")])
    sdp = os.path.join(tmp, "l24.sdp")
    spawn(FFMPEG + ["-re", "-f", "lavfi", "-i", TONE, "-c:a", "pcm_s24be", "-f", "rtp", "-sdp_file", sdp,
                    "rtp://127.0.0.1:%d" % free_port(even=True)])
    srt = "srt://127.0.0.1:%d" % free_port(even=True)
    spawn(FFMPEG + ["-re", "-f", "lavfi", "-i", TONE, "-c:a", "aac", "-f", "mpegts", srt + "?mode=listener"],
          stderr=subprocess.DEVNULL)  # it fails when its one caller leaves
    for name, tone, extra in (("r44.mp3", TONE, ["-t", "1"]), ("r22.mp3", TONE, ["-t", "1", "-ar", "22050"]),
                              ("six.aac", SIX, ["-t", "6", "-c:a", "aac"]), ("mono.mp3", MONO, ["-t", "6"])):
        subprocess.run(FFMPEG + ["-f", "lavfi", "-i", tone] + extra + [os.path.join(tmp, name)], check=True)
    key, cert, tls_port = os.path.join(tmp, "key.pem"), os.path.join(tmp, "cert.pem"), free_port()
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    spawn(["openssl", "s_server", "-accept", "127.0.0.1:%d" % tls_port, "-key", key, "-cert", cert, "-www", "-quiet"],
          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # a certificate nobody trusts
    port = icecast()
    wait_for("HLS segments", lambda: open(os.path.join(tmp, "hls", "live.m3u8")).read().count("#EXTINF") >= 2
             if os.path.exists(os.path.join(tmp, "hls", "live.m3u8")) else False)

    silent = socket.socket()  # takes connections, never answers
    silent.bind(("127.0.0.1", 0))
    silent.listen(8)
    secret = "http://user:secret@127.0.0.1:%d/live?token=hush" % port
    ice = "http://127.0.0.1:%d/live" % port
    good = [("icecast mp3", secret, "MP3, 44100 Hz, 2 channels"), ("icecast opus", ice + ".opus", "Opus, 48000 Hz, 2"),
            ("icecast flac", ice + ".flac", "FLAC, 44100 Hz, 2"), ("hls", web_url + "/hls/live.m3u8", "AAC, 44100 Hz, 2"),
            ("rtp l24", sdp, "PCM 24-bit, 44100 Hz, 2"), ("srt", srt, "AAC, 44100 Hz, 2"),
            ("mono", web_url + "/mono.mp3", "MP3, 44100 Hz, 1 channel"),  # on both sides, at its own level
            ("six channels", web_url + "/six.aac", "AAC, 48000 Hz, 6 channels (front left and right measured)", -20, -26)]
    # name, source, exit status, what stdout or stderr must say
    bad = [("unreachable", "http://127.0.0.1:%d/live" % free_port(), 1, "connection refused"),
           ("silent server", "http://127.0.0.1:%d/live" % silent.getsockname()[1], 1, "no answer within 5 s"),
           ("untrusted tls", "https://user:secret@127.0.0.1:%d/live?token=hush" % tls_port, 1, "certificate"),
           ("http 404", "http://user:secret@127.0.0.1:%d/missing?token=hush" % web_port, 1, "HTTP 404"),
           ("html page", web_url + "/page", 1, "serves a web page (text/html), not audio"),
           ("random bytes", web_url + "/noise", 1, "not audio"),
           ("rate change", web_url + "/ratechange", 0, "format changed: MP3, 22050 Hz")]
    with concurrent.futures.ThreadPoolExecutor(len(good) + len(bad)) as pool:
        jobs = {row[0]: pool.submit(check_audio, *row) for row in good}
        jobs.update({name: pool.submit(probe, src, 7) for name, src, _, _ in bad})  # beyond the 5 s time-out
        mp3 = jobs["icecast mp3"].result()
        for name, src, status, says in bad:
            out = jobs[name].result()
            reason = out[2].strip().splitlines()
            check(out[0] == status and says in out[1] + out[2] and (status == 0 or len(reason) == 1)
                  and "Traceback" not in out[2], name, (reason or [""])[-1] or out[1].splitlines()[0], out)
        for name, job in jobs.items():
            job.result()
    burst = re.search(r"buffered at start: (\d+) ms", mp3[1])
    check(burst and 1000 <= int(burst.group(1)) <= 10000, "player buffer", burst and burst.group(0), mp3)
    check("title: Morning Show\\x1b[31m\n" in mp3[1], "icy title", "escaped", mp3)
    every = "".join(o for j in jobs.values() for o in j.result()[1:])
    check("secret" not in every and "hush" not in every, "credentials", "no user, password or query shown",
          (0, "", ""))
    web.shutdown()
    return 1 if failures else 0


try:
    status = main()
finally:
    for child in reversed(children):  # the encoders before their server
        child.terminate()
        try:
            child.wait(5)
        except subprocess.TimeoutExpired:
            child.kill()
    shutil.rmtree(tmp, ignore_errors=True)
sys.exit(status)
