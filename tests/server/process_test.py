#!/usr/bin/env python3
"""numbrook-server as a process: it starts on a free port of 127.0.0.1, keeps what it answered
"created" through a kill -9, answers errors while its database is down and recovers by itself
when it is back, and stops cleanly on SIGTERM.

  process_test.py SERVER DB [--stop-db CMD --start-db CMD]
"""
import argparse
import hashlib
import hmac
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import urllib.error
import urllib.request

failures = []
passed = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what)
    (passed if cond else failures).append(what)


class Server:
    def __init__(self, binary, db, *extra):
        self.proc = subprocess.Popen(
            [binary, "--listen", "127.0.0.1:0", "--db", db, *extra],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
            env={k: v for k, v in os.environ.items() if k != "NUMBROOK_DAILY_SECRET"})
        self.lines = []
        self.port = None
        for line in self.proc.stderr:
            self.lines.append(line)
            if "listening on 127.0.0.1:" in line:
                self.port = int(line.split("listening on 127.0.0.1:")[1].split(",")[0])
                break
        if self.port is None:
            raise SystemExit("the server did not start:\n" + "".join(self.lines))
        self.reader = threading.Thread(target=self._drain, daemon=True)
        self.reader.start()

    def _drain(self):
        for line in self.proc.stderr:
            self.lines.append(line)

    def call(self, method, path, auth=None):
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", method=method,
                                     data=b"" if method == "POST" else None)
        if auth:
            req.add_header("Authorization", "Bearer " + auth)
        try:
            with urllib.request.urlopen(req, timeout=10) as r:
                return r.status, json.loads(r.read())
        except urllib.error.HTTPError as e:
            return e.code, json.loads(e.read())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("server")
    ap.add_argument("db", nargs="?")
    ap.add_argument("--stop-db")
    ap.add_argument("--start-db")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        db = args.db or "sqlite:" + os.path.join(tmp, "board.db")
        s = Server(args.server, db)
        check(s.call("GET", "/health")[0] == 200, "health answers 200")
        status, player = s.call("POST", "/v1/players")
        check(status == 201, "a player is created")
        auth = player["id"] + ":" + player["secret"]
        check(s.call("GET", "/v1/daily")[1].get("error") == "daily_unavailable",
              "without a secret there is no daily board")

        if args.stop_db:
            subprocess.run(args.stop_db, shell=True, check=True)
            check(s.call("GET", "/health")[0] == 503, "health answers 503 with the database down")
            status, body = s.call("GET", "/v1/players/me", auth)
            check(status == 503 and body.get("error") == "unavailable",
                  "requests are refused 503 with the database down")
            subprocess.run(args.start_db, shell=True, check=True)
            check(s.call("GET", "/health")[0] == 200, "health recovers with the database")
            check(s.call("GET", "/v1/players/me", auth)[0] == 200, "requests recover with the database")

        s.proc.kill()
        s.proc.wait(timeout=10)
        s = Server(args.server, db)
        status, me = s.call("GET", "/v1/players/me", auth)
        check(status == 200 and me.get("name") == player["name"],
              "a player answered \"created\" survives a kill -9")

        # The daily seed from a secret in a file: HMAC-SHA-256 of the day, its first 8 bytes.
        s.proc.kill()
        s.proc.wait(timeout=10)
        secret_file = os.path.join(tmp, "daily-secret")
        with open(secret_file, "w") as f:
            f.write("a secret of the operator's\n")
        s = Server(args.server, db, "--daily-secret-file", secret_file)
        status, daily = s.call("GET", "/v1/daily")
        mac = hmac.new(b"a secret of the operator's", ("numbrook daily " + daily.get("day", "")).encode(),
                       hashlib.sha256).digest()
        check(status == 200 and daily["seed"] == str(int.from_bytes(mac[:8], "big")),
              "the daily seed derives from the day and the secret in the file")

        s.proc.send_signal(signal.SIGTERM)
        code = s.proc.wait(timeout=20)
        s.reader.join(timeout=10)
        check(code == 0, "SIGTERM stops the server with status 0")
        check(any("stopped" in l for l in s.lines), "it says it stopped")
        check(sum("GET /v1/daily 200" in l for l in s.lines) == 1, "one log line a request")
    print(f"{len(passed)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
