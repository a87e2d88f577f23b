#!/usr/bin/env python3
"""Splits a callgrind profile (event Ir) into counted and excluded instructions.

Excluded is the inclusive cost of every call made from a counted object into an excluded one:
with the GL driver excluded, that is everything the driver runs, including the C library calls
it makes itself. An object is excluded when its file name matches --exclude-objects; a call is
also excluded when the called function matches --exclude-functions (whatever its object).
Counted = all collected instructions - excluded.

Prints key=value lines: total, excluded, counted, and self=<object>=<Ir> for each object that
the excluded part never calls, named by --exact-objects (the program and its own libraries).
With --top N, also the N functions with the largest counted self cost as fn=<Ir>=<object>:<name>
(self cost less what excluded objects called in them, which is exact for the C library's leaf
functions that the driver shares with the program). A function known only by its address (a
library without symbols) is followed by its main caller: "(from <name>)".
"""
import argparse
import re
import sys
from collections import defaultdict


def parse(path):
    """Yields ('self', ob, fn, cost) and ('call', ob, fn, cob, cfn, cost) records."""
    names = {"ob": {}, "fn": {}, "fl": {}}
    group = {"ob": "ob", "cob": "ob", "fn": "fn", "cfn": "fn",
             "fl": "fl", "fi": "fl", "fe": "fl", "cfi": "fl", "cfl": "fl"}
    compressed = re.compile(r"^\((\d+)\)(?:\s+(.*))?$")

    def name(kind, value):
        m = compressed.match(value)
        if not m:
            return value
        table = names[group[kind]]
        if m.group(2) is not None:
            table[m.group(1)] = m.group(2)
        return table.get(m.group(1), "(" + m.group(1) + ")")

    ob = fn = "???"
    cob = cfn = None
    pending_call = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            c = line[0]
            if c.isdigit() or c in "+-*":
                fields = line.split()
                cost = int(fields[-1]) if len(fields) > 1 else 0
                if pending_call:
                    yield ("call", ob, fn, cob if cob is not None else ob, cfn, cost)
                    pending_call = False
                    cob = cfn = None
                else:
                    yield ("self", ob, fn, cost)
                continue
            key, _, value = line.partition("=")
            if key in ("ob", "fn", "cob", "cfn", "fl", "fi", "fe", "cfi", "cfl"):
                v = name(key, value.strip())
                if key == "ob":
                    ob = v
                elif key == "fn":
                    fn = v
                    cob = cfn = None
                elif key == "cob":
                    cob = v
                elif key == "cfn":
                    cfn = v
            elif key == "calls":
                pending_call = True
            elif key == "events" and value.split() != ["Ir"]:
                sys.exit("callgrind_split: expected the single event Ir, got " + value)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("profile")
    ap.add_argument("--exclude-objects", default=r"(?!)",
                    help="regex on the object's file name (basename)")
    ap.add_argument("--exclude-functions", default=r"(?!)", help="regex on the called function")
    ap.add_argument("--exact-objects", default=r"(?!)",
                    help="regex on object basenames whose self cost to print")
    ap.add_argument("--top", type=int, default=0,
                    help="print this many functions with the largest counted self cost")
    args = ap.parse_args()
    ex_ob = re.compile(args.exclude_objects)
    ex_fn = re.compile(args.exclude_functions)
    exact = re.compile(args.exact_objects)

    def base(path):
        return path.rsplit("/", 1)[-1]

    def excluded_object(path):
        return bool(ex_ob.search(base(path)))

    total = excluded = 0
    self_by_object = defaultdict(int)
    self_by_function = defaultdict(int)
    callers = defaultdict(lambda: defaultdict(int))
    calls_in = defaultdict(int)            # inclusive cost of all calls into a function
    calls_out = defaultdict(list)          # (callee, inclusive cost) from a counted function
    under = defaultdict(int)               # inclusive cost of calls into it from excluded work
    for rec in parse(args.profile):
        if rec[0] == "self":
            _, ob, fn, cost = rec
            total += cost
            self_by_object[ob] += cost
            if not excluded_object(ob):
                self_by_function[(base(ob), fn)] += cost
        else:
            _, ob, fn, cob, cfn, cost = rec
            if cfn is None:
                continue
            callee = (base(cob), cfn)
            callers[callee][f"{base(ob)}:{fn}"] += cost
            calls_in[callee] += cost
            if excluded_object(ob):
                # Work the driver has the program's libraries do for it is the driver's.
                if not excluded_object(cob):
                    under[callee] += cost
                continue
            if excluded_object(cob) or ex_fn.search(cfn):
                excluded += cost
                if not excluded_object(cob):
                    under[callee] += cost
            else:
                calls_out[(base(ob), fn)].append((callee, cost))

    # Take the excluded share of each function's self cost away from it and pass the same share
    # of its calls on to its callees (malloc's share to _int_malloc, say). Exact for functions
    # whose calls all cost alike; only the per-function list depends on it, not the totals.
    self_of = dict(self_by_function)
    pending = dict(under)
    for _ in range(64):
        if not pending:
            break
        nxt = defaultdict(float)
        for f, amount in pending.items():
            if calls_in[f] <= 0:
                continue
            share = min(1.0, amount / calls_in[f])
            self_by_function[f] -= share * self_of.get(f, 0)
            for g, cost in calls_out.get(f, ()):
                if share * cost >= 1:
                    nxt[g] += share * cost
        pending = nxt

    print(f"total={total}")
    print(f"excluded={excluded}")
    print(f"counted={total - excluded}")
    for ob, cost in sorted(self_by_object.items(), key=lambda kv: -kv[1]):
        if exact.search(base(ob)):
            print(f"self={base(ob)}={cost}")
    if args.top > 0:
        ranked = sorted(self_by_function.items(), key=lambda kv: -kv[1])
        for (ob, fn), cost in ranked[:args.top]:
            cost = round(cost)
            if cost <= 0:
                break
            name = f"{ob}:{fn}"
            if fn.startswith("0x") and callers[(ob, fn)]:
                caller = max(callers[(ob, fn)].items(), key=lambda kv: kv[1])[0]
                name += f" (from {caller})"
            print(f"fn={cost}={name}")


if __name__ == "__main__":
    main()
