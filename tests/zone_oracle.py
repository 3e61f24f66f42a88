#!/usr/bin/env python3
"""Reference data for the zone tests, from Python's zoneinfo over the machine's zone files.

For every zone zoneinfo knows, writes two VTIMEZONEs built from the zone's transitions and a
list of instants with the answers zoneinfo gives for them:

  ZONE name
  VTZ rdate            one observance per kind of change, every onset an RDATE, and a first
  ...text...           observance from 1601 (the shape Outlook writes)
  ENDVTZ
  VTZ rrule            yearly RRULEs (BYMONTH, BYDAY, UNTIL) for runs of like changes from 1970,
  ...text...           the last run open-ended, lone changes as single onsets (Google's shape)
  ENDVTZ
  U utc offset mask    from UTC: the offset in force at utc (seconds since 1970)
  L local utc mask     to UTC: the instant of the wall-clock time `local` (fold 0, which is the
                       RFC 5545 reading: first occurrence, and the offset before a gap)
  END

`mask` lists the sources the answer holds for: b built-in zone, r the rdate VTIMEZONE, g the
rrule VTIMEZONE (each VTIMEZONE covers only the years it was built from).

Usage: zone_oracle.py OUTPUT [SEED]
"""
import calendar
import re
import random
import sys
from datetime import datetime, timedelta, timezone
import zoneinfo
from zoneinfo import _common

EPOCH = datetime(1970, 1, 1)
DAYS = ["SU", "MO", "TU", "WE", "TH", "FR", "SA"]
FIRST_YEAR = 1800
LAST_YEAR = 2037


def naive(secs):
    return EPOCH + timedelta(seconds=secs)


def stamp(dt):
    return dt.strftime("%Y%m%dT%H%M%S")


def offset_text(o):
    sign = "+" if o >= 0 else "-"
    o = abs(o)
    h, rem = divmod(o, 3600)
    m, s = divmod(rem, 60)
    return f"{sign}{h:02d}{m:02d}" + (f"{s:02d}" if s else "")


def load_transitions(key):
    path = None
    for root in zoneinfo.TZPATH:
        p = f"{root}/{key}"
        try:
            with open(p, "rb") as f:
                data = _common.load_data(f)
            path = p
            break
        except (OSError, ValueError):
            continue
    if path is None:
        return None
    trans_idx, trans_utc, utcoff, isdst, abbr, tz_str = data
    # Before the first transition zoneinfo uses the first standard-time type.
    first = next((utcoff[i] for i in range(len(isdst)) if not isdst[i]), utcoff[0] if utcoff else 0)
    out = [(None, None, first, 0)]
    for i, t in enumerate(trans_utc):
        k = trans_idx[i]
        prev = utcoff[trans_idx[i - 1]] if i > 0 else first
        out.append((t, prev, utcoff[k], isdst[k]))
    return out, tz_str


def rule_is_yearly_weekday(tz_str):
    """True when both dates of the POSIX rule are Mm.w.d at a time within the day, so a
    yearly BYMONTH/BYDAY rule continues it exactly."""
    parts = tz_str.split(",")
    if len(parts) != 3:
        return False
    for p in parts[1:]:
        m = re.fullmatch(r"M\d+\.\d\.\d(?:/(\d+)(?::\d+){0,2})?", p)
        if not m or (m.group(1) is not None and int(m.group(1)) >= 24):
            return False
    return True


def observance(kind, start_local, off_from, off_to, extra=()):
    lines = [f"BEGIN:{kind}", f"DTSTART:{stamp(start_local)}",
             f"TZOFFSETFROM:{offset_text(off_from)}", f"TZOFFSETTO:{offset_text(off_to)}"]
    lines += list(extra)
    lines.append(f"END:{kind}")
    return lines


def changes_in(trans, lo_year, hi_year):
    """Real changes (offset differs from the one before) in [lo_year, hi_year], and the offset
    before the first of them."""
    out = []
    before = None
    last_dropped = None
    for t, prev, off, dst in trans:
        if t is None:
            before = off
            continue
        y = naive(t).year if -62135596800 < t < 253402300799 else (0 if t < 0 else 10000)
        if y < lo_year:
            before = off
            last_dropped = t
            continue
        if y > hi_year:
            break
        if off == prev:
            continue
        out.append((t, prev, off, dst))
    return out, before, last_dropped


def vtz_rdate(key, changes, initial):
    lines = ["BEGIN:VTIMEZONE", f"TZID:{key}"]
    lines += observance("STANDARD", datetime(1601, 1, 1), initial, initial)
    groups = {}
    for t, prev, off, dst in changes:
        groups.setdefault((prev, off, dst), []).append(naive(t + prev))
    for (prev, off, dst), onsets in groups.items():
        extra = [f"RDATE:{stamp(o)}" for o in onsets[1:]]
        lines += observance("DAYLIGHT" if dst else "STANDARD", onsets[0], prev, off, extra)
    lines.append("END:VTIMEZONE")
    return lines


def vtz_rrule(key, changes, initial, open_end):
    lines = ["BEGIN:VTIMEZONE", f"TZID:{key}"]
    lines += observance("STANDARD", datetime(1970, 1, 1), initial, initial)
    runs = {}
    finished = []
    for t, prev, off, dst in changes:
        local = naive(t + prev)
        dim = calendar.monthrange(local.year, local.month)[1]
        nth = (local.day - 1) // 7 + 1
        last = local.day + 7 > dim
        wd = (local.weekday() + 1) % 7
        pat = (local.month, wd, local.time())
        k = (prev, off, dst)
        r = runs.get(k)
        if r is not None and r["pat"] == pat and local.year == r["year"] + 1:
            nth_ok = r["nth_ok"] and nth == r["nth"]
            last_ok = r["last_ok"] and last
            if nth_ok or last_ok:
                r.update(nth_ok=nth_ok, last_ok=last_ok, year=local.year, end=t, n=r["n"] + 1)
                continue
        if r is not None:
            finished.append((k, r))
        runs[k] = dict(pat=pat, nth=nth, nth_ok=True, last_ok=last, year=local.year,
                       first=local, end=t, n=1, dst=dst)
    finished += list(runs.items())
    last_year = max((naive(c[0]).year for c in changes), default=None)
    for (prev, off, dst), r in finished:
        kind = "DAYLIGHT" if dst else "STANDARD"
        if r["n"] == 1:
            lines += observance(kind, r["first"], prev, off)
            continue
        month, wd, _ = r["pat"]
        ordinal = r["nth"] if r["nth_ok"] else -1
        rule = f"RRULE:FREQ=YEARLY;BYMONTH={month};BYDAY={ordinal}{DAYS[wd]}"
        if not (open_end and r["year"] == last_year):
            rule += f";UNTIL={stamp(naive(r['end']))}Z"
        lines += observance(kind, r["first"], prev, off, [rule])
    lines.append("END:VTIMEZONE")
    return lines


def main():
    out = open(sys.argv[1], "w")
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 18)
    utc = timezone.utc
    lo_1970 = 0
    hi_2038 = calendar.timegm((2038, 1, 1, 0, 0, 0))
    hi_2200 = calendar.timegm((2200, 1, 1, 0, 0, 0))
    for key in sorted(zoneinfo.available_timezones()):
        loaded = load_transitions(key)
        if loaded is None:
            continue
        trans, tz_str = loaded
        z = zoneinfo.ZoneInfo(key)
        ch_r, init_r, dropped_r = changes_in(trans, FIRST_YEAR, LAST_YEAR)
        ch_g, init_g, _ = changes_in(trans, 1970, LAST_YEAR)
        if init_r is None:
            init_r = int(z.utcoffset(datetime(1601, 1, 1)).total_seconds())
        init_g = int(datetime.fromtimestamp(0, z).utcoffset().total_seconds())
        has_dst_rule = tz_str is not None and "," in tz_str.decode()
        open_end = has_dst_rule and rule_is_yearly_weekday(tz_str.decode())
        last_t = max((c[0] for c in ch_r), default=None)
        out.write(f"ZONE {key}\n")
        out.write("VTZ rdate\n" + "\n".join(vtz_rdate(key, ch_r, init_r)) + "\nENDVTZ\n")
        out.write("VTZ rrule\n" + "\n".join(vtz_rrule(key, ch_g, init_g, open_end)) + "\nENDVTZ\n")

        def mask(u):
            m = "b"
            end_ok = last_t is None or u <= last_t + 86400 or not has_dst_rule
            if u < hi_2038 and (dropped_r is None or u > dropped_r) and end_ok:
                m += "r"
            if u >= lo_1970 and (open_end or end_ok):
                m += "g"
            return m

        def from_utc(u):
            off = int(datetime.fromtimestamp(u, z).utcoffset().total_seconds())
            out.write(f"U {u} {off} {mask(u)}\n")

        def to_utc(local):
            d = naive(local).replace(tzinfo=z, fold=0)
            u = int(d.timestamp())
            out.write(f"L {local} {u} {mask(u)}\n")

        for t, prev, off, dst in ch_r:
            for u in (t - 3600, t, t + 3600):
                from_utc(u)
            for local in (t + prev - 3600, t + prev, t + off, t + max(prev, off) + 60):
                to_utc(local)
        for _ in range(30):
            from_utc(rng.randrange(lo_1970, hi_2038))
            to_utc(rng.randrange(lo_1970, hi_2038))
        for _ in range(5):
            from_utc(rng.randrange(hi_2038, hi_2200))
            to_utc(rng.randrange(hi_2038, hi_2200))
        out.write("END\n")
    out.close()


if __name__ == "__main__":
    main()
