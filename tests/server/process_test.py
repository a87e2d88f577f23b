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

    def call(self, method, path, auth=None, body=None):
        data = json.dumps(body).encode() if body is not None else b"" if method == "POST" else None
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", method=method, data=data)
        if body is not None:
            req.add_header("Content-Type", "application/json")
        if auth:
            req.add_header("Authorization", "Bearer " + auth)
        try:
            with urllib.request.urlopen(req, timeout=10) as r:
                return r.status, json.loads(r.read())
        except urllib.error.HTTPError as e:
            return e.code, json.loads(e.read())


RECORDED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model", "recorded-games.txt")


def recorded_games():
    """The games the rules' own tests replay: (seed, score, moves as the game sends them)."""
    games = []
    with open(RECORDED) as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0].startswith("#") or fields[2] != "1":
                continue
            moves = []
            for m in fields[4:]:
                if m[0] in "vh":
                    moves.append({"t": "place", "piece": m[0], "col": int(m[1]), "row": int(m[2])})
                elif m[0] == "c":
                    moves.append({"t": "clear", "col": int(m[1]), "row": int(m[2])})
                else:
                    moves.append({"t": "flip"})
            games.append((fields[0], int(fields[1]), moves))
    return games


def check_rules(s, auth):
    """Runs replayed by the game's own rules: recorded at the score the rules give, and every
    forgery of them refused with nothing recorded."""
    games = recorded_games()
    seed, score, moves = games[0]
    run = {"seed": seed, "board": "points", "moves": moves}

    def changed_move(moves):
        out = [dict(m) for m in moves]
        place = next(i for i, m in enumerate(out) if m["t"] == "place")
        out[place]["col"] = (out[place]["col"] + 3) % 6
        return out

    forged = [
        ("the score edited", dict(run, score=score + 1), "score_mismatch"),
        ("one move changed", dict(run, moves=changed_move(moves)), "illegal_run"),
        ("a move after game over", dict(run, moves=moves + [{"t": "flip"}]), "illegal_run"),
        ("a game not finished", dict(run, moves=moves[:-1]), "illegal_run"),
        ("another seed", dict(run, seed=str(int(seed) + 1)), "illegal_run"),
        ("a seed outside the game's range", dict(run, seed="0"), "illegal_run"),
    ]
    for what, body, error in forged:
        status, answer = s.call("POST", "/v1/runs", auth, body)
        check(status == 422 and answer.get("error") == error, f"refused: {what} ({status} {answer})")
    status, board = s.call("GET", "/v1/boards/points/players/me", auth)
    check(status == 404 and board.get("error") == "not_ranked", "nothing forged is on the board")

    status, answer = s.call("POST", "/v1/runs", auth, dict(run, score=score))
    check(status == 201 and answer.get("score") == score,
          f"a recorded game is recorded at the score its moves make ({status} {answer})")
    status, answer = s.call("POST", "/v1/runs", auth, run)
    check(status == 409 and answer.get("error") == "duplicate_run", "the same run twice is refused")
    best = max(g[1] for g in games)
    for seed, score, moves in games[1:]:
        s.call("POST", "/v1/runs", auth, {"seed": seed, "board": "points", "moves": moves})
    status, board = s.call("GET", "/v1/boards/points/players/me", auth)
    check(status == 200 and board["player"]["score"] == best,
          f"the board holds the player's best game, {best} ({board})")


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
        check_rules(s, auth)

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

        # The daily seed from a secret in a file: HMAC-SHA-256 of the day, its first 8 bytes, in the
        # game's range of seeds.
        s.proc.kill()
        s.proc.wait(timeout=10)
        secret_file = os.path.join(tmp, "daily-secret")
        with open(secret_file, "w") as f:
            f.write("a secret of the operator's\n")
        s = Server(args.server, db, "--daily-secret-file", secret_file)
        status, daily = s.call("GET", "/v1/daily")
        mac = hmac.new(b"a secret of the operator's", ("numbrook daily " + daily.get("day", "")).encode(),
                       hashlib.sha256).digest()
        check(status == 200 and daily["seed"] == str(1 + int.from_bytes(mac[:8], "big") % 2147483646),
              "the daily seed derives from the day and the secret in the file")

        # The web build on the same origin as the API, under the site's security policy.
        site = os.path.join(tmp, "site")
        os.mkdir(site)
        for name, body in (("index.html", b"<!doctype html>"), ("numbrook.wasm", b"\0asm")):
            with open(os.path.join(site, name), "wb") as f:
                f.write(body)
        s.proc.kill()
        s.proc.wait(timeout=10)
        s = Server(args.server, db, "--site", site, "--daily-secret-file", secret_file)
        with urllib.request.urlopen(f"http://127.0.0.1:{s.port}/", timeout=10) as r:
            csp = r.headers.get("Content-Security-Policy", "")
            check(r.read() == b"<!doctype html>" and "script-src 'self' 'wasm-unsafe-eval'" in csp,
                  "--site serves the page under the site's policy")
        with urllib.request.urlopen(f"http://127.0.0.1:{s.port}/numbrook.wasm", timeout=10) as r:
            check(r.headers.get("Content-Type") == "application/wasm", "the program as application/wasm")
        check(s.call("GET", "/v1/daily")[0] == 200, "the API beside the site")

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
