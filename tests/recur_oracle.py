#!/usr/bin/env python3
"""Random recurrence rules and their instances according to python-dateutil.

With --sets, recurrence sets instead (see make_set_case). Otherwise one case per line,
tab-separated:
    RULE  DTSTART  HORIZON  INSTANCE,INSTANCE,...
RULE is the rule text as sked reads it, DTSTART the rule's first instance at or after a
random moment (so the start is in step with the rule), HORIZON the last moment compared, and
the instances are the first 200 from DTSTART on (DTSTART included) that are not after the
horizon. Exit status 77 when dateutil is missing, so the caller can skip.

Where this engine and dateutil read a rule differently on purpose, the case is written in
the engine's terms and dateutil is asked the equivalent question:
  - dateutil begins a WEEKLY rule's first period at its dtstart rather than at the week
    start, which moves BYSETPOS positions; it is asked from the start of the week instead.
  - dateutil counts COUNT from its own dtstart; it is asked without COUNT and the list is
    cut here.
  - a DATE in UNTIL means the whole day here, midnight in dateutil; it gets 23:59:59.
  - BYSECOND=60 (a leap second) matches no wall-clock second here and is refused by
    dateutil; it is left out of what dateutil sees.
  - BYDAY mixing plain and numbered weekdays is a union here and an intersection in
    dateutil; such lists are not generated (a table test covers them).
  - BYWEEKNO=-52 and -53 also match the last days of December that belong to week 1 of
    the next year when that year has 52 (53) weeks; dateutil only matches those days for
    BYWEEKNO=1. They are not generated (a table test covers them).
  - The first days of January that belong to the last week of the year before (its week
    52 or 53) match BYWEEKNO=52 or 53 here as ISO 8601 says (2022-01-01 is in week 52 of
    2021); dateutil counts that week wrongly for some years. Rules with BYWEEKNO 52 or 53
    are generated without January, so those days never take part.
"""
import argparse
import datetime as dt
import multiprocessing
import os
import random
import sys

try:
    from dateutil import rrule as du
except ImportError:
    sys.exit(77)

FREQS = ["YEARLY", "MONTHLY", "WEEKLY", "DAILY", "HOURLY", "MINUTELY", "SECONDLY"]
DU_FREQ = {"YEARLY": du.YEARLY, "MONTHLY": du.MONTHLY, "WEEKLY": du.WEEKLY, "DAILY": du.DAILY,
           "HOURLY": du.HOURLY, "MINUTELY": du.MINUTELY, "SECONDLY": du.SECONDLY}
DAYS = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"]
LIMIT = 200


class _DatetimeModule:
    """The datetime module as dateutil's rrule sees it, with a movable MAXYEAR."""

    def __init__(self):
        self.__dict__.update({k: getattr(dt, k) for k in dir(dt) if not k.startswith("__")})


_DATETIME = _DatetimeModule()
du.datetime = _DATETIME


def sample(rng, values, lo, hi):
    return sorted(rng.sample(values, rng.randint(lo, min(hi, len(values)))))


def signed(rng, top, lo, hi, neg=0.3):
    vals = set()
    for _ in range(rng.randint(lo, hi)):
        v = rng.randint(1, top)
        vals.add(-v if rng.random() < neg else v)
    return sorted(vals)


def gen_rule(rng):
    """A rule as a dict of parts (values in RFC terms) with FREQ first."""
    freq = rng.choices(FREQS, weights=[30, 30, 20, 12, 4, 2, 2])[0]
    sub_daily = freq in ("HOURLY", "MINUTELY", "SECONDLY")
    r = {"FREQ": freq}
    if rng.random() < 0.35:
        r["INTERVAL"] = rng.choice([2, 2, 3, 4, 5, 7, 10, 13]) if rng.random() < 0.9 else rng.randint(2, 400)
    if rng.random() < 0.3:
        r["BYMONTH"] = sample(rng, list(range(1, 13)), 1, 4)
    # BYWEEKNO outside YEARLY and BYYEARDAY with MONTHLY, WEEKLY or DAILY are not in RFC
    # 5545's table; both sides read them as limits, and a few such rules are made.
    if (freq == "YEARLY" and rng.random() < 0.2) or rng.random() < 0.03:
        r["BYWEEKNO"] = [w for w in signed(rng, 53, 1, 3) if w > -52] or [1]
        if max(r["BYWEEKNO"]) >= 52:
            r["BYMONTH"] = [m for m in r.get("BYMONTH", range(2, 13)) if m != 1] or [12]
    if freq in ("YEARLY",) and rng.random() < 0.15 or rng.random() < 0.04:
        r["BYYEARDAY"] = signed(rng, 366, 1, 4)
    if rng.random() < (0.3 if freq != "WEEKLY" else 0.05):
        r["BYMONTHDAY"] = signed(rng, 31, 1, 4)
    if rng.random() < (0.15 if "BYMONTHDAY" in r or "BYYEARDAY" in r else 0.45):
        if freq in ("MONTHLY", "YEARLY") and rng.random() < 0.5:
            top = 5 if freq == "MONTHLY" or "BYMONTH" in r else 53
            n = rng.randint(1, 3)
            entries = set()
            for _ in range(n):
                k = rng.randint(1, top) if rng.random() < 0.8 else rng.randint(1, 5)
                entries.add(("-" if rng.random() < 0.35 else "") + str(k) + rng.choice(DAYS))
            r["BYDAY"] = sorted(entries)
        else:
            r["BYDAY"] = sample(rng, DAYS, 1, 5)
    if sub_daily:
        if rng.random() < 0.4:
            r["BYHOUR"] = sample(rng, list(range(24)), 1, 6)
        if freq != "HOURLY" and rng.random() < 0.4 or rng.random() < 0.2:
            r["BYMINUTE"] = sample(rng, list(range(60)), 1, 8)
        if rng.random() < 0.3:
            r["BYSECOND"] = sample(rng, list(range(60)), 1, 6)
    else:
        if rng.random() < 0.2:
            r["BYHOUR"] = sample(rng, list(range(24)), 1, 3)
        if rng.random() < 0.15:
            r["BYMINUTE"] = sample(rng, list(range(60)), 1, 3)
        if rng.random() < 0.1:
            r["BYSECOND"] = sample(rng, list(range(60)), 1, 2)
    if "BYSECOND" in r and rng.random() < 0.1:
        r["BYSECOND"] = r["BYSECOND"] + [60]
    if len(r) > 1 and rng.random() < 0.25:
        # Positions a period can hold: a period finer than a day holds exactly the times
        # below it, so larger positions there would never match.
        n = lambda k: len(r.get(k, [0]))
        if freq == "HOURLY":
            top = n("BYMINUTE") * n("BYSECOND")
        elif freq == "MINUTELY":
            top = n("BYSECOND")
        elif freq == "SECONDLY":
            top = 1
        else:
            top = rng.choice([1, 2, 3, 3, 5, 8, 8, 30, 366])
        r["BYSETPOS"] = signed(rng, top, 1, 3, neg=0.5)
    if rng.random() < 0.3:
        r["WKST"] = rng.choice(DAYS)
    end = rng.random()
    if end < 0.35:
        r["COUNT"] = rng.randint(1, 60)
    elif end < 0.55:
        r["UNTIL"] = None  # filled in once the start is known
    return r


def fmt_time(t, date):
    return t.strftime("%Y%m%d") if date else t.strftime("%Y%m%dT%H%M%S")


def rule_text(r):
    parts = []
    for k, v in r.items():
        if isinstance(v, list):
            v = ",".join(str(x) for x in v)
        parts.append(f"{k}={v}")
    return ";".join(parts)


def dateutil_args(r, anchor):
    """dateutil keyword arguments for rule r, with dateutil's own defaults taken from
    `anchor` and spelled out, so that a different dtstart can be given."""
    kw = {"freq": DU_FREQ[r["FREQ"]], "interval": r.get("INTERVAL", 1),
          "wkst": DAYS.index(r.get("WKST", "MO"))}
    if "BYMONTH" in r:
        kw["bymonth"] = r["BYMONTH"]
    if "BYWEEKNO" in r:
        kw["byweekno"] = r["BYWEEKNO"]
    if "BYYEARDAY" in r:
        kw["byyearday"] = r["BYYEARDAY"]
    if "BYMONTHDAY" in r:
        kw["bymonthday"] = r["BYMONTHDAY"]
    if "BYDAY" in r:
        wd = []
        for e in r["BYDAY"]:
            day = getattr(du, e[-2:])
            n = e[:-2]
            wd.append(day(int(n)) if n else day)
        kw["byweekday"] = wd
    if "BYHOUR" in r:
        kw["byhour"] = r["BYHOUR"]
    if "BYMINUTE" in r:
        kw["byminute"] = r["BYMINUTE"]
    if "BYSECOND" in r:
        kw["bysecond"] = [s for s in r["BYSECOND"] if s != 60]
    if "BYSETPOS" in r:
        kw["bysetpos"] = r["BYSETPOS"]
    freq = r["FREQ"]
    day_parts = any(k in r for k in ("BYWEEKNO", "BYYEARDAY", "BYMONTHDAY", "BYDAY"))
    if freq == "WEEKLY" and not day_parts:
        kw["byweekday"] = [anchor.weekday()]
    if freq in ("YEARLY", "MONTHLY", "WEEKLY", "DAILY"):
        kw.setdefault("byhour", [anchor.hour])
    if freq in ("YEARLY", "MONTHLY", "WEEKLY", "DAILY", "HOURLY"):
        kw.setdefault("byminute", [anchor.minute])
    if freq != "SECONDLY":
        kw.setdefault("bysecond", [anchor.second])
    return kw


def random_moment(rng, date):
    year = rng.choice([rng.randint(1900, 2100)] * 9 + [rng.randint(1601, 2500)])
    d = dt.date(year, 1, 1) + dt.timedelta(days=rng.randint(0, 364))
    if date:
        return dt.datetime(d.year, d.month, d.day)
    return dt.datetime(d.year, d.month, d.day, rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))


def rule_case(rng):
    r = gen_rule(rng)
    freq = r["FREQ"]
    date = (freq in ("YEARLY", "MONTHLY", "WEEKLY", "DAILY") and
            not any(k in r for k in ("BYHOUR", "BYMINUTE", "BYSECOND")) and rng.random() < 0.1)
    anchor = random_moment(rng, date)
    # How far both sides are compared: bounded so that dateutil, which walks every period,
    # stays quick on rules that match rarely.
    reach = {"YEARLY": dt.timedelta(days=200 * 366), "MONTHLY": dt.timedelta(days=60 * 366),
             "WEEKLY": dt.timedelta(days=30 * 366), "DAILY": dt.timedelta(days=10 * 366),
             "HOURLY": dt.timedelta(days=366), "MINUTELY": dt.timedelta(days=10),
             "SECONDLY": dt.timedelta(hours=6)}[freq]
    horizon = min(anchor + reach, dt.datetime(9999, 12, 31, 23, 59, 59))
    until_date = False
    if "UNTIL" in r:
        span = {"YEARLY": 3000, "MONTHLY": 900, "WEEKLY": 300, "DAILY": 90}.get(freq, 2)
        u = anchor + dt.timedelta(days=rng.randint(0, span), seconds=rng.randint(0, 86399))
        until_date = date or rng.random() < 0.3
        r["UNTIL"] = fmt_time(u, until_date)
        u_end = dt.datetime(u.year, u.month, u.day, 23, 59, 59) if until_date else u
        horizon = min(horizon, u_end)
    kw = dateutil_args(r, anchor)
    start = anchor
    if freq == "WEEKLY":
        wkst = kw["wkst"]
        start = dt.datetime(anchor.year, anchor.month, anchor.day) - dt.timedelta(
            days=(anchor.weekday() - wkst) % 7)
    # dateutil checks UNTIL only against instances it finds and otherwise walks on to its
    # last year; its last year is moved to just past the horizon.
    _DATETIME.MAXYEAR = min(dt.MAXYEAR, horizon.year + 1)
    try:
        rule = du.rrule(dtstart=start, until=horizon, cache=False, **kw)
    except ValueError:
        return None  # dateutil refuses the rule (a grid that can never meet BYHOUR...)
    out = []
    first = None
    for t in rule:
        if t < anchor:
            continue
        if first is None:
            first = t
        out.append(t)
        if len(out) >= LIMIT or ("COUNT" in r and len(out) >= r["COUNT"]):
            break
    if first is None:
        return None
    return r, first, horizon, out, date


def make_case(rng):
    case = rule_case(rng)
    if case is None:
        return None
    r, first, horizon, out, date = case
    return "\t".join([rule_text(r), fmt_time(first, date), fmt_time(horizon, False),
                      ",".join(fmt_time(t, date) for t in out)])


def make_set_case(rng):
    """A recurrence set: a generated rule (its instances as dateutil gives them), a few
    RDATEs, EXDATEs (some on instances, the start among them now and then) and sometimes an
    EXRULE, put together by dateutil's rruleset. Written as
        DTSTART HORIZON RRULE RDATES EXDATES EXRULE INSTANCE,...
    """
    case = rule_case(rng)
    if case is None or case[4]:
        return None
    r, first, horizon, out, _ = case
    if len(out) >= LIMIT:
        horizon = out[-1]  # the rule's instances are known up to there
    span = max(1, int((horizon - first).total_seconds()))
    pick = lambda: first + dt.timedelta(seconds=rng.randint(0, span))
    rdates = sorted({pick() for _ in range(rng.randint(0, 4))} |
                    ({rng.choice(out)} if rng.random() < 0.3 else set()))
    exdates = sorted({rng.choice(out) for _ in range(rng.randint(0, 3))} |
                     {pick() for _ in range(rng.randint(0, 1))} |
                     ({first} if rng.random() < 0.1 else set()) |
                     ({rng.choice(rdates)} if rdates and rng.random() < 0.3 else set()))
    exrule = None
    if rng.random() < 0.3:
        exrule = {"FREQ": rng.choice(["DAILY", "WEEKLY", "MONTHLY", r["FREQ"]])}
        if rng.random() < 0.6:
            exrule["BYDAY"] = sample(rng, DAYS, 1, 3)
        elif rng.random() < 0.5:
            exrule["BYMONTHDAY"] = signed(rng, 31, 1, 5)
        if r["FREQ"] in ("HOURLY", "MINUTELY", "SECONDLY") and rng.random() < 0.5:
            exrule["BYHOUR"] = sample(rng, list(range(24)), 1, 8)
    rs = du.rruleset(cache=False)
    for t in out:
        rs.rdate(t)
    for t in rdates:
        rs.rdate(t)
    for t in exdates:
        rs.exdate(t)
    if exrule is not None:
        _DATETIME.MAXYEAR = min(dt.MAXYEAR, horizon.year + 1)
        try:
            rs.exrule(du.rrule(dtstart=first, until=horizon, cache=False, **dateutil_args(exrule, first)))
        except ValueError:
            return None
    got = [t for t in rs if t <= horizon]
    fmt = lambda ts: ",".join(fmt_time(t, False) for t in ts)
    return "\t".join([fmt_time(first, False), fmt_time(horizon, False), rule_text(r), fmt(rdates),
                      fmt(exdates), rule_text(exrule) if exrule else "", fmt(got)])


SEED = 17


SETS = False


def case_of(i):
    """Case number i, from its own seed, so the list does not depend on how it is split."""
    rng = random.Random(SEED * 1000003 + i)
    return make_set_case(rng) if SETS else make_case(rng)


def main():
    global SEED
    ap = argparse.ArgumentParser()
    ap.add_argument("--cases", type=int, default=20000)
    ap.add_argument("--seed", type=int, default=17)
    ap.add_argument("--jobs", type=int, default=0, help="worker processes (0: one per CPU, at most 8)")
    ap.add_argument("--sets", action="store_true", help="recurrence sets instead of single rules")
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    SEED = args.seed
    jobs = args.jobs or min(8, os.cpu_count() or 1)
    lines = []
    index = 0
    with multiprocessing.Pool(jobs, initializer=_set_seed, initargs=(SEED, args.sets)) as pool:
        while len(lines) < args.cases:
            batch = range(index, index + (args.cases - len(lines)) * 5 // 4 + 16)
            index = batch.stop
            lines.extend(x for x in pool.map(case_of, batch, chunksize=64) if x is not None)
    with open(args.out, "w") as f:
        for line in lines[:args.cases]:
            f.write(line + "\n")
    return 0


def _set_seed(seed, sets):
    global SEED, SETS
    SEED = seed
    SETS = sets


if __name__ == "__main__":
    sys.exit(main())
