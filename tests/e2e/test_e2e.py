#!/usr/bin/python3
"""The built program from the outside, one scenario per CTest test along the whole real road
(tests/tools/dovrane_rig.py). libfaketime sets the program's wall clock, and only that, to
a known moment, so that no scenario waits for midnight.  test_e2e.py --program P [E2E.test_x]"""

import datetime
import json
import email.policy
import math
import os
import socket
import random
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tools"))
import dovrane_rig as rig  # noqa: E402
from dovrane_rig import ALARM, ALARM_END  # noqa: E402

PROGRAM = "build/dovrane"
SETUP = b"ATZ\r" b"ATS7=60\r" b"ATS0=0Q0V1X4&C1&D2M1\r"
NUMBER, THIRD = "  5550101", "9,5550103"  # leading blanks: trimmed in the first copy, kept in the second
FACILITY = "WKDR Studio B"
WEDNESDAY = datetime.date(2024, 5, 15)


class E2E(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        work = tempfile.TemporaryDirectory(prefix="dovrane-e2e-", ignore_cleanup_errors=True)
        self.addCleanup(work.cleanup)
        self.r = rig.Rig(work.name, PROGRAM)
        # Last in, first out: the report comes once everything has stopped. CTest shows
        # it only for a failing test.
        self.addCleanup(lambda: sys.stderr.write("---- %s ----\n%s" % (self.id(), self.r.report())))
        self.addCleanup(self.r.close)

    def launch_at(self, moment, level, action, *args, **setup):
        """A fresh sound server playing a tone of that level, a 2 s delay, threshold 500,
        and the program with args, its clock starting at moment; returns when it started."""
        self.r.start_pulse()
        self.r.tone(level)
        self.r.write_setup(2, 500, action, **setup)
        self.r.launch(*args, LD_PRELOAD=rig.LIBFAKETIME, FAKETIME="@" + moment, FAKETIME_DONT_FAKE_MONOTONIC="1")
        return time.monotonic()

    def monitor(self, action, *args, **setup):
        """Sound, and the weekly schedule starting monitoring at 10:00:05 on a Wednesday."""
        self.launch_at("2024-05-15 10:00:00", 8000, action, *args, schedule={4: (1, 36005, 39600)}, **setup)
        self.assertTrue(self.r.wait_event("Timed Start Sensor", 25), self.r.events())

    def alarm_and_end(self, settle):
        """Dead air until the alarm and settle() are there, then sound until its end."""
        self.r.tone(0)
        self.assertTrue(rig.wait_for(lambda: ALARM in self.r.events() and settle(), 20), self.r.events())
        self.r.tone(8000)
        self.assertTrue(self.r.wait_event(ALARM_END, 15), self.r.events())

    def test_page(self):
        """Send Page, window offscreen: dead air dials the call list through a real serial port;
        25 s later the hang-up skips the deleted entry and the next one is called; closing the
        program during that call ends it at once, sending no hang-up."""
        self.r.start_modem()
        self.monitor(1, calls=[(True, "Alice", NUMBER), (False, "Bob", "5550102"), (True, "Carol", THIRD)])
        time.sleep(3)  # a tone longer than the delay raises nothing
        self.assertEqual((self.r.events(), self.r.modem_bytes()), (["Timed Start Sensor"], b""))
        first, third = (SETUP + b"ATDT %s@*99*%s\r" % (n.strip().encode(), rig.fixed(n, 24)) for n in (NUMBER, THIRD))
        self.alarm_and_end(lambda: self.r.modem_bytes() == first)
        calls = first + b"+++,H" + third
        self.assertTrue(rig.wait_for(lambda: self.r.modem_bytes() == calls, 40), self.r.modem_bytes())
        self.assertEqual(rig.stop(self.r.proc), 0)
        opened = lambda: [e for e in self.r.modem_events() if not e.startswith("CMD")]  # noqa: E731
        self.assertTrue(rig.wait_for(lambda: opened() == ["OPEN", "CLOSE"] * 2, 10), self.r.modem_events())
        self.assertEqual(self.r.modem_bytes(), calls)
        self.assertEqual(self.r.events(), ["Timed Start Sensor", ALARM, rig.fixed(NUMBER, 24).decode(), ALARM_END,
                                           rig.fixed(THIRD, 24).decode()])

    def test_loop(self):
        """[alarms]: 2 s of tones and noise bursts played over and over raise the Loop event."""
        rig.write(self.r.data, "Dovrane.ini", "[alarms]\nloop=true\nloop_delay_secs=5\nloop_window_secs=4\n")
        rng, frames = random.Random(3), []
        for _ in range(8):  # eight 0.25 s pieces, each a tone or a noise burst
            f, a, noisy = rng.uniform(200, 900), rng.uniform(2000, 8000), rng.random() < 0.4
            frames += [round(a * (rng.gauss(0, 0.4) if noisy else math.sin(2 * math.pi * f * n / 44100)))
                       for n in range(11025)]
        rig.write(self.r.work, "loop.raw", b"".join(struct.pack("<hh", v, v) for v in frames))
        self.monitor(0, "--headless")
        started = time.monotonic()
        self.r.play(self.r.work + "/loop.raw")
        self.assertTrue(self.r.wait_event("Loop".ljust(21), 90), self.r.events())
        sys.stderr.write("loop event after %.0f s of the loop\n" % (time.monotonic() - started))

    def test_feeds(self):
        """A named input on an Icecast stream beside the main input: a tone raises nothing; the encoder's
        silence raises that input's alarm alone, mailed naming it, and sound ends it; icecast killed is
        Stream Down within its time, and started again, Stream Back."""
        self.r.start_sink()
        port, server = rig.icecast(self.r.work, self.r.spawn)
        encoder = rig.Encoder(self.r.spawn, port)
        rig.write(self.r.data, "Dovrane.ini", "[input.Web]\nsource=http://listener:hush@127.0.0.1:%d/live\n"
                  "delay=3\ndown_after=3\naround_the_clock=yes\n" % port)
        self.monitor(2, "--headless", facility=FACILITY, addresses=[(True, "1", "Ops desk", "ops@studio.invalid")])
        web = lambda: [e.strip() for e in self.r.events() if e.startswith("[Web]")]  # noqa: E731
        time.sleep(8)  # the tone plays through the player buffer
        self.assertEqual(web(), [])
        encoder.level, silent = 0, time.monotonic()
        self.assertTrue(rig.wait_for(lambda: "[Web] Silence Alarm" in web(), 20), self.r.events())
        sys.stderr.write("stream silence alarm %.1f s after the encoder fell silent (delay 3 s)\n"
                         % (time.monotonic() - silent))
        encoder.level = 8000
        self.assertTrue(rig.wait_for(lambda: "[Web] Silence Alarm End" in web(), 20), self.r.events())
        rig.stop(server, signal.SIGKILL)
        killed = time.monotonic()
        self.assertTrue(rig.wait_for(lambda: any(e.startswith("[Web] Stream Down") for e in web()), 15), web())
        sys.stderr.write("Stream Down %.1f s after icecast was killed (down_after 3 s)\n" % (time.monotonic() - killed))
        encoder.alive = False
        rig.stop(encoder.proc)
        port, server = rig.icecast(self.r.work, self.r.spawn, port)
        encoder = rig.Encoder(self.r.spawn, port)
        self.assertTrue(rig.wait_for(lambda: "[Web] Stream Back" in web(), 90), web())
        mails = rig.wait_for(lambda: len(self.r.messages()) >= 4 and self.r.messages(), 30)
        subjects = [email.message_from_string(m["data"], policy=email.policy.default)["Subject"] for m in mails]
        self.assertEqual(subjects, [FACILITY + " Web " + w for w in (
            "Silence Alarm", "Silence Alarm End", "Stream Down", "Stream Back")])
        mailed = "Email--> " + "ops@studio.invalid".ljust(39)
        self.assertEqual([e for e in self.r.events() if not e.startswith("[Web]")], ["Timed Start Sensor"] + [mailed] * 4)
        self.assertNotIn("hush", rig.read(self.r.output) + json.dumps(self.r.messages()) + str(self.r.events()))

    def test_suspend(self):
        """dovrane --suspend 1m during dead air, then --resume: the alarm comes only after it."""
        self.monitor(0, "--headless")
        run = lambda *a: subprocess.run([self.r.program, *a], env=self.r.env(), capture_output=True, text=True)  # noqa: E731
        self.assertEqual(run("--suspend", "soon").returncode, 1)
        said = run("--suspend", "1m")
        self.assertEqual((said.returncode, said.stdout[:25]), (0, "alarms suspended until 10"), said)
        self.r.tone(0)
        time.sleep(4)  # past the 2 s delay: dead air, and nothing raised
        self.assertEqual(run("--resume").stdout, "alarms resumed\n")
        self.assertTrue(self.r.wait_event(ALARM, 10), self.r.events())
        self.assertEqual(self.r.events(), ["Timed Start Sensor", "Alarms Suspended".ljust(21),
                                           "Alarms Resumed".ljust(21), ALARM])
        with socket.socket(socket.AF_UNIX) as s:  # an over-long line is refused whole, never split
            s.connect(self.r.data + "/dovrane.sock")
            s.sendall(b"resume" + b" " * 1100 + b"resume\n")
            self.assertEqual(s.makefile("rb").read(), b"no line longer than 1024 bytes\n")
        os.remove(self.r.data + "/dovrane.sock")  # the channel comes back by itself
        self.assertTrue(rig.wait_for(lambda: run("--resume").stderr == "alarms were not suspended\n", 10))
        rig.stop(self.r.proc)
        self.assertEqual(run("--resume").returncode, 1)

    def test_email(self):
        """Send Email, headless: the alarm and its end go through sendmail (msmtp) and
        SMTP to the address book entries the delivery rule picks, in record order."""
        self.r.start_sink()
        self.monitor(2, "--headless", facility=FACILITY, addresses=[
            (True, "1", "Ops desk", "ops@studio.invalid"), (False, "1", "Gone", "gone@studio.invalid"),
            (True, "0", "Never", "never@studio.invalid", {4: (1, 1, 86399)}),
            (True, "2", "Day shift", "day@studio.invalid", {4: (1, 36000, 36060)}),
            (True, "2", "Late shift", "late@studio.invalid", {4: (1, 36060, 86399)}),
            (True, "2", "Thursdays", "thursday@studio.invalid", {5: (1, 1, 86399)}),
            (True, "1", "Engineer", "  lead@studio.invalid")])
        self.alarm_and_end(lambda: len(self.r.messages()) == 1)
        self.assertTrue(rig.wait_for(lambda: len(self.r.messages()) == 2, 15), self.r.messages())
        self.assertEqual(rig.stop(self.r.proc), 0)

        chosen = ["ops@studio.invalid", "day@studio.invalid", "  lead@studio.invalid"]
        logged = [rig.email_event(a) for a in chosen]
        self.assertEqual(self.r.events(), ["Timed Start Sensor", ALARM] + logged + [ALARM_END] + logged)
        log = {line[9:]: line[:8] for line in self.r.log(WEDNESDAY)}
        kinds = [("Silence Alarm", ALARM), ("End Silence Alarm", ALARM_END)]
        for message, (kind, event) in zip(self.r.messages(), kinds):
            self.assertEqual(message["mail_from"], "dovrane@studio.invalid")
            self.assertEqual(message["rcpt_tos"], [a.strip() for a in chosen])
            parsed = email.message_from_string(message["data"], policy=email.policy.default)
            self.assertEqual(parsed["Subject"], FACILITY + " Alarm")
            # The mail reads the clock again, just after the log line was written.
            at = datetime.datetime.combine(WEDNESDAY, datetime.time.fromisoformat(log[event]))
            self.assertIn(parsed.get_content().strip("\r\n"),
                          [(at + datetime.timedelta(seconds=s)).strftime("%m-%d-%Y %H:%M:%S ") + kind for s in (0, 1)])

    def test_gsm(self):
        """GSM text messages, headless: the alarm texts each number of the call list instead of
        calling; the modem's ERROR to the first number is tried again a second later."""
        self.r.start_modem("--cmgs-errors", "1")
        rig.write(self.r.data, "Dovrane.ini", "[notify]\ngsm=true\nretry_first_seconds=1\n")
        self.monitor(1, "--headless", facility=FACILITY, calls=[(True, "Alice", NUMBER), (True, "Carol", THIRD)])
        self.r.tone(0)
        texts = lambda: [re.sub(r"\d\d:\d\d:\d\d$", "T", e)  # noqa: E731
                         for e in self.r.modem_events() if "CMGS" in e or "TEXT" in e]
        text, first, third = "TEXT %s Silence Alarm T" % FACILITY, 'CMD AT+CMGS="5550101"', 'CMD AT+CMGS="9,5550103"'
        self.assertTrue(rig.wait_for(lambda: texts() == [first, third, text, first, text], 20), self.r.modem_events())
        self.assertEqual(self.r.events(), ["Timed Start Sensor", ALARM])

    def test_webhook(self):
        """A webhook, headless: the alarm and its end are posted to a local HTTP server, which
        refuses the first post (500); that one comes again a second later, and each is taken once."""
        url = self.r.start_webhook(fails=1)
        rig.write(self.r.data, "Dovrane.ini", "[notify]\nwebhooks=%s\nretry_first_seconds=1\n" % url)
        self.monitor(0, "--headless", facility=FACILITY)
        self.alarm_and_end(lambda: len(self.r.posts) == 2)
        self.assertTrue(rig.wait_for(lambda: len(self.r.posts) == 3, 10), self.r.posts)
        self.assertEqual(rig.stop(self.r.proc), 0)
        self.assertEqual([(p["event"], p["facility"], p["status"]) for p in self.r.posts],
                         [("silence_alarm", FACILITY, 500), ("silence_alarm", FACILITY, 200),
                          ("silence_end", FACILITY, 200)])
        self.assertEqual(os.listdir(os.path.join(self.r.data, "outbox")), [])

    def test_presets(self):
        """[presets], headless: the alarm and its end reach each chat and push service as its documented
        request, all served by one local HTTP server that refuses the first (sent again, unchanged, a
        second later); no token or address reaches the program's output, error reports included."""
        base = self.r.start_webhook(fails=1)[:-5]
        os.environ["QT_LOGGING_RULES"] = "dovrane.*=true"
        self.addCleanup(os.environ.pop, "QT_LOGGING_RULES")
        rig.write(self.r.data, "Dovrane.ini", "[notify]\nretry_first_seconds=1\n[presets]\n" + "".join(
            "%s_enabled=true\n%s_%s\n" % (s, s, v.replace("BASE", base)) for s, v in (
                ("telegram", "bot_token=123:SECRET1\ntelegram_chat_id=-100\ntelegram_api_base=BASE"),
                ("pushover", "app_token=SECRET2\npushover_user_key=SECRET3\npushover_api_base=BASE/"),
                ("ntfy", "url=BASE/SECRET4\nntfy_access_token=SECRET5"), ("discord", "url=BASE/api/webhooks/1/SECRET6"),
                ("slack", "url=BASE/services/SECRET7"), ("teams", "url=BASE/workflows/x?sig=SECRET8"))))
        self.monitor(0, "--headless", facility=FACILITY)
        self.alarm_and_end(lambda: len(self.r.requests) == 7)
        self.assertTrue(rig.wait_for(lambda: len(self.r.requests) == 13, 10), self.r.requests)
        self.assertEqual(rig.stop(self.r.proc), 0)

        def rows(text):
            card = {"$schema": "http://adaptivecards.io/schemas/adaptive-card.json", "type": "AdaptiveCard",
                    "version": "1.4", "body": [{"type": "TextBlock", "text": text, "wrap": True}]}
            form = "token=SECRET2&user=SECRET3&message=" + urllib.parse.quote(text)
            return [("/bot123:SECRET1/sendMessage", "application/json", None, {"chat_id": "-100", "text": text}),
                    ("/1/messages.json", "application/x-www-form-urlencoded", None, form),
                    ("/SECRET4", "text/plain; charset=utf-8", "Bearer SECRET5", text),
                    ("/api/webhooks/1/SECRET6", "application/json", None, {"content": text}),
                    ("/services/SECRET7", "application/json", None, {"text": text}),
                    ("/workflows/x?sig=SECRET8", "application/json", None, {"type": "message", "attachments": [
                        {"contentType": "application/vnd.microsoft.card.adaptive", "content": card}]})]
        body = lambda b: json.loads(b) if b.startswith("{") else b  # noqa: E731
        seen = [(m, p, t, a, body(re.sub(r"\d\d(:|%3A)\d\d\1\d\d", "T", b))) for m, p, t, a, b, _ in self.r.requests]
        expected = [("POST",) + row for kind in ("Alarm", "Alarm End") for row in rows(FACILITY + " Silence %s T" % kind)]
        self.assertEqual(sorted(seen[1:], key=repr), sorted(expected, key=repr))
        self.assertIn(self.r.requests[0][:5], [r[:5] for r in self.r.requests[1:]])
        output = rig.read(self.r.output)
        self.assertRegex(output, r"not delivered.*: (telegram|pushover|ntfy|discord|slack|teams) silence_alarm to "
                         r"127\.0\.0\.1 \(\d waiting\)")
        self.assertNotIn("SECRET", output)
        self.assertEqual(os.listdir(os.path.join(self.r.data, "outbox")), [])

    def test_outbox(self):
        """Send Email with the SMTP sink down: the alarm's mail waits in <data>/outbox; the
        program killed (SIGKILL) and started again with the sink up sends it, once."""
        self.r.start_sink()
        rig.stop(self.r.sink)
        self.monitor(2, "--headless", facility=FACILITY, addresses=[(True, "1", "Ops desk", "ops@studio.invalid")])
        self.r.tone(0)
        self.assertTrue(rig.wait_for(lambda: "not delivered" in rig.read(self.r.output), 20), self.r.events())
        self.assertEqual(rig.stop(self.r.proc, signal.SIGKILL), -signal.SIGKILL)
        self.assertEqual(len(os.listdir(os.path.join(self.r.data, "outbox"))), 1)
        self.r.start_sink(self.r.sink_port)
        self.r.launch("--headless")
        self.assertTrue(rig.wait_for(lambda: len(os.listdir(os.path.join(self.r.data, "outbox"))) == 0, 20))
        self.assertEqual(rig.stop(self.r.proc), 0)
        self.assertEqual([(m["rcpt_tos"], FACILITY + " Alarm" in m["data"]) for m in self.r.messages()],
                         [(["ops@studio.invalid"], True)])

    def test_restart(self):
        """Killed (SIGKILL) inside its window and started again, the headless program monitors at
        once, logged as a timed start, and dead air still raises the alarm."""
        self.monitor(0, "--headless")
        self.assertEqual(rig.stop(self.r.proc, signal.SIGKILL), -signal.SIGKILL)
        self.r.launch("--headless", LD_PRELOAD=rig.LIBFAKETIME, FAKETIME="@2024-05-15 10:00:30",
                      FAKETIME_DONT_FAKE_MONOTONIC="1")
        self.assertTrue(rig.wait_for(lambda: self.r.events().count("Timed Start Sensor") == 2, 20), self.r.events())
        self.r.tone(0)
        self.assertTrue(self.r.wait_event(ALARM, 20), self.r.events())

    def test_midnight(self):
        """No action, the clock at 23:59:48 on the Saturday that ends a year: dead air
        raises the alarm before midnight, sound after it ends the alarm, each line in its
        own day's log, and the Sunday's own entry stops monitoring."""
        saturday, sunday = datetime.date(2022, 12, 31), datetime.date(2023, 1, 1)
        launched = self.launch_at("2022-12-31 23:59:48", 0, 0, schedule={7: (1, 86400 - 7, 0), 1: (1, 43200, 6)})
        self.assertTrue(self.r.wait_event(ALARM, 15), self.r.events())
        time.sleep(max(0.0, launched + 13.5 - time.monotonic()))  # just past midnight for the program
        self.r.tone(8000)
        self.assertTrue(self.r.wait_event("Timed Stop Sensor", 15), self.r.events())
        self.assertEqual(rig.stop(self.r.proc), 0)
        logs = sorted(os.listdir(os.path.join(self.r.data, "logs")))
        self.assertEqual(logs, [rig.log_name(saturday), rig.log_name(sunday)])
        self.assertEqual((self.r.events(saturday), self.r.events(sunday)),
                         (["Timed Start Sensor", ALARM], [ALARM_END, "Timed Stop Sensor"]))
        self.assertEqual((self.r.log(saturday)[0][:8], self.r.log(sunday)[-1][:8]), ("23:59:53", "00:00:06"))

    def test_input_lost(self):
        """Input lost detector and clips on: the source unloaded gives "Input Lost", loaded and fed
        again "Input Back"; the clip of the loss decodes and holds the 10 s before it."""
        rig.write(self.r.data, "Dovrane.ini", "[detectors]\ninput_lost=true\n[clips]\nenabled=true\n")
        self.monitor(0)
        time.sleep(12)  # more than the 10 s a clip keeps from before the fault
        d, clips = self.r.pulse_env["DOVRANE_PULSE_DIR"], os.path.join(self.r.data, "clips")
        rig.pactl(d, "unload-module", "module-pipe-source")
        self.assertTrue(self.r.wait_event("Input Lost".ljust(21), 10), self.r.events())
        rig.pactl(d, "load-module", *rig.pipe_source(d))
        self.r.tone(8000)
        self.assertTrue(self.r.wait_event("Input Back".ljust(21), 20), self.r.events())
        self.assertLess(self.r.events().index("Input Lost".ljust(21)), self.r.events().index("Input Back".ljust(21)))
        self.assertTrue(rig.wait_for(lambda: os.listdir(clips), 10))
        [clip] = [name for name in os.listdir(clips) if name.endswith("_input_lost.flac")]
        info = subprocess.run(["sndfile-info", os.path.join(clips, clip)], capture_output=True, text=True).stdout
        self.assertRegex(info, r"Frames\s*:\s*441000\n")

    def test_lifecycle(self):
        """A fresh machine gets the data folder and empty data files and no log; SIGTERM and
        SIGINT end the program cleanly; a second one on the same folder is turned away; a data
        folder that cannot be made does not stop it."""
        for sig in (signal.SIGTERM, signal.SIGINT):
            self.r.data = os.path.join(self.r.work, sig.name, "Dovrane")
            self.r.launch()
            files = [os.path.join(self.r.data, name) for name in ("CallList.dat", "AddressBook.dat", "DVParams.dat")]
            self.assertTrue(rig.wait_for(lambda: all(map(os.path.exists, files)), 20), sig.name)
            second = subprocess.run([PROGRAM, "--headless"], env=self.r.env(), capture_output=True, text=True,
                                    timeout=30)  # one Dovrane per data folder
            self.assertEqual(second.returncode, 1)
            self.assertIn("already running on the data folder", second.stderr)
            self.assertEqual(rig.stop(self.r.proc, sig), 0, sig.name)
            self.assertEqual([os.path.getsize(f) for f in files], [0, 0, 0])
            self.assertEqual(os.listdir(os.path.join(self.r.data, "logs")), [])
        rig.write(self.r.work, "blocker", b"")
        self.r.data = os.path.join(self.r.work, "blocker", "Dovrane")
        self.r.launch()
        time.sleep(2)
        self.assertEqual(rig.stop(self.r.proc), 0)

    def test_install(self):
        """cmake --install puts the program, menu entry, icons and user units under the
        prefix, and the unit starts the installed program headless."""
        prefix = os.path.join(self.r.work, "prefix")
        subprocess.run(["cmake", "--install", os.path.dirname(PROGRAM), "--prefix", prefix], check=True,
                       capture_output=True, timeout=120)
        for path in ("bin/dovrane", "share/applications/dovrane.desktop", "lib/systemd/user/dovrane.service",
                     "lib/systemd/user/dovrane@.service", "share/icons/hicolor/32x32/apps/dovrane.png",
                     "share/icons/hicolor/256x256/apps/dovrane.png", "share/icons/hicolor/scalable/apps/dovrane.svg"):
            self.assertTrue(os.path.isfile(os.path.join(prefix, path)), path)
        desktop = set(rig.read(os.path.join(prefix, "share/applications/dovrane.desktop")).splitlines())
        self.assertLessEqual({"Type=Application", "Name=Dovrane", "Exec=dovrane", "Icon=dovrane"}, desktop)
        unit = rig.read(os.path.join(prefix, "lib/systemd/user/dovrane.service"))
        self.assertIn("\nExecStart=%s/bin/dovrane --headless" % prefix, "\n" + unit)
        for name in ("dovrane.service", "dovrane@.service"):  # the sandbox scores 3.0 or better
            out = subprocess.run(["systemd-analyze", "security", "--offline=yes",
                                  os.path.join(prefix, "lib/systemd/user", name)], capture_output=True, text=True,
                                 timeout=60).stdout
            self.assertLessEqual(float(re.search(r"Overall exposure level for .*: ([\d.]+)", out)[1]), 3.0, out)


if __name__ == "__main__":
    at = sys.argv.index("--program")
    PROGRAM = os.path.abspath(sys.argv[at + 1])
    unittest.main(argv=sys.argv[:at] + sys.argv[at + 2:], verbosity=2)
