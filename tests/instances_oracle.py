#!/usr/bin/env python3
"""Reference instances for generated events: python-dateutil for the rule, zoneinfo for the
zones. Each event is written as a calendar of its own with a window and the instances that
overlap it:

  EVENT
  ...calendar text...
  ENDICS
  WINDOW from until          seconds since 1970 (UTC)
  I start end form who       form: u UTC, f floating, d DATE (seconds of the wall fields);
                             who: m the master, o an override
  END

Generated: random zones (IANA and Windows names, UTC, floating, DATE), rules of every
frequency from HOURLY up with BYDAY/BYMONTHDAY/BYMONTH, COUNT or UNTIL (in UTC or local),
DTEND in the same zone or DURATION, EXDATEs written in other zones or UTC, RDATEs, single
overrides (moved or cancelled) and THISANDFUTURE overrides.

Usage: instances_oracle.py OUTPUT COUNT [SEED]
"""
import random
import sys
from datetime import date, datetime, timedelta, timezone
from zoneinfo import ZoneInfo

from dateutil.rrule import rrulestr

UTC = timezone.utc
EPOCH = datetime(1970, 1, 1)
ZONES = ["America/New_York", "Europe/Berlin", "Australia/Sydney", "Australia/Lord_Howe",
         "Asia/Kolkata", "America/Sao_Paulo", "Pacific/Auckland", "Europe/London",
         "America/Los_Angeles", "Asia/Tokyo", "Pacific/Chatham", "America/St_Johns",
         "Africa/Casablanca", "Asia/Tehran", "Europe/Moscow", "Pacific/Apia", "America/Santiago"]
WINDOWS = {"W. Europe Standard Time": "Europe/Berlin", "Eastern Standard Time": "America/New_York",
           "AUS Eastern Standard Time": "Australia/Sydney", "GMT Standard Time": "Europe/London"}
DAYS = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"]


def secs(naive_dt):
    return int((naive_dt - EPOCH).total_seconds())


def stamp(d):
    return d.strftime("%Y%m%dT%H%M%S")


def to_utc(wall, zone):
    """Wall-clock naive datetime in `zone` -> naive UTC (fold 0: the RFC 5545 reading)."""
    if zone is None:
        return wall
    return wall.replace(tzinfo=zone, fold=0).astimezone(UTC).replace(tzinfo=None)


def from_utc(u, zone):
    if zone is None:
        return u
    return u.replace(tzinfo=UTC).astimezone(zone).replace(tzinfo=None)


class Frame:
    """How an event's times are written: kind 'zone' (TZID name, zone), 'utc', 'float', 'date'."""

    def __init__(self, kind, name=None, zone=None):
        self.kind, self.name, self.zone = kind, name, zone

    def prop(self, pname, wall):
        if self.kind == "date":
            return f"{pname};VALUE=DATE:{wall.strftime('%Y%m%d')}"
        if self.kind == "utc":
            return f"{pname}:{stamp(wall)}Z"
        if self.kind == "float":
            return f"{pname}:{stamp(wall)}"
        return f"{pname};TZID={self.name}:{stamp(wall)}"

    def key(self, wall):
        """Instant of a wall time (UTC naive), or the wall time itself when floating."""
        return to_utc(wall, self.zone) if self.kind == "zone" else wall

    def form(self):
        return {"zone": "u", "utc": "u", "float": "f", "date": "d"}[self.kind]


def random_frame(rng):
    r = rng.random()
    if r < 0.62:
        name = rng.choice(ZONES)
        return Frame("zone", name, ZoneInfo(name))
    if r < 0.72:
        name = rng.choice(sorted(WINDOWS))
        return Frame("zone", name, ZoneInfo(WINDOWS[name]))
    if r < 0.82:
        return Frame("utc")
    if r < 0.91:
        return Frame("float")
    return Frame("date")


def random_rule(rng, frame):
    freqs = ["DAILY", "WEEKLY", "MONTHLY", "YEARLY"] + ([] if frame.kind == "date" else ["HOURLY"])
    freq = rng.choice(freqs)
    parts = [f"FREQ={freq}"]
    if rng.random() < 0.4 and freq != "HOURLY":
        parts.append(f"INTERVAL={rng.randint(2, 4)}")
    if freq == "WEEKLY" and rng.random() < 0.5:
        parts.append("BYDAY=" + ",".join(sorted(rng.sample(DAYS, rng.randint(1, 3)), key=DAYS.index)))
    if freq == "MONTHLY":
        c = rng.random()
        if c < 0.3:
            parts.append(f"BYMONTHDAY={rng.choice([1, 15, 28, 31, -1])}")
        elif c < 0.6:
            parts.append(f"BYDAY={rng.choice(['1', '2', '-1'])}{rng.choice(DAYS)}")
    if freq == "YEARLY" and rng.random() < 0.4:
        parts.append(f"BYMONTH={rng.randint(1, 12)};BYDAY={rng.choice(['1', '-1', '2'])}{rng.choice(DAYS)}")
    if freq == "HOURLY":
        parts.append(f"INTERVAL={rng.choice([5, 7, 13])}")
    return parts, freq


def make_event(rng, uid):
    frame = random_frame(rng)
    is_date = frame.kind == "date"
    base = datetime(rng.randint(2000, 2030), rng.randint(1, 12), rng.randint(1, 28),
                    0 if is_date else rng.randint(0, 23), 0 if is_date else rng.choice([0, 15, 30, 45]))
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//sked//oracle//EN"]
    ev = ["BEGIN:VEVENT", f"UID:{uid}", f"SUMMARY:Event {uid}"]
    recurring = rng.random() < 0.9
    parts, freq = random_rule(rng, frame)
    horizon_days = 12 if freq == "HOURLY" else rng.randint(30, 500)
    start = base
    if recurring:
        # Synchronise DTSTART with the rule, as the rule engine and dateutil agree only then.
        first = rrulestr(";".join(parts), dtstart=base).after(base, inc=True)
        first = [first] if first is not None else []
        if not first:
            recurring = False
        else:
            start = first[0]
        end_choice = rng.random()
        if end_choice < 0.35:
            parts.append(f"COUNT={rng.randint(1, 40)}")
        elif end_choice < 0.75:
            until_wall = start + timedelta(days=rng.randint(0, horizon_days), hours=rng.randint(0, 23))
            if is_date:
                parts.append(f"UNTIL={until_wall.strftime('%Y%m%d')}")
            elif frame.kind == "float" or rng.random() < 0.3:
                parts.append(f"UNTIL={stamp(until_wall)}")
                # a local UNTIL on a zoned start is read in that zone
            else:
                u = frame.key(until_wall) if frame.kind == "zone" else until_wall
                parts.append(f"UNTIL={stamp(u)}Z")
    ev.append(frame.prop("DTSTART", start))
    # Length: DTEND in the same frame, or DURATION.
    dur_kind = rng.random()
    nominal_days, exact = 0, 0
    dtend_wall = None
    if is_date:
        if dur_kind < 0.6:
            dtend_wall = start + timedelta(days=rng.randint(1, 3))
            ev.append(frame.prop("DTEND", dtend_wall))
        elif dur_kind < 0.8:
            nominal_days = rng.choice([1, 2, 7])
            ev.append(f"DURATION:P{nominal_days}D" if nominal_days != 7 else "DURATION:P1W")
        else:
            nominal_days = 1  # a DATE without end lasts a day
    else:
        if dur_kind < 0.5:
            dtend_wall = start + timedelta(minutes=rng.choice([30, 60, 90, 24 * 60, 25 * 60, 3 * 24 * 60]))
            ev.append(frame.prop("DTEND", dtend_wall))
        elif dur_kind < 0.9:
            nominal_days = rng.choice([0, 0, 1, 2])
            hours = rng.choice([0, 1, 2, 23])
            mins = rng.choice([0, 30])
            if nominal_days == 0 and hours == 0 and mins == 0:
                hours = 1
            exact = hours * 3600 + mins * 60
            text = "P" + (f"{nominal_days}D" if nominal_days else "")
            if hours or mins:
                text += "T" + (f"{hours}H" if hours else "") + (f"{mins}M" if mins else "")
            ev.append(f"DURATION:{text}")
        # else: no end, zero length
    rule_text = ";".join(parts)
    # The window, as keys (instants; wall times when floating).
    lo = frame.key(start) + timedelta(days=rng.randint(-20, max(1, horizon_days // 2)))
    hi = lo + timedelta(days=rng.randint(1, horizon_days + 30))
    if rng.random() < 0.2 and freq in ("WEEKLY", "MONTHLY", "YEARLY"):
        lo, hi = frame.key(start) - timedelta(days=400), frame.key(start) + timedelta(days=horizon_days + 400)
    hi_wall = (from_utc(hi, frame.zone) if frame.kind == "zone" else hi) + timedelta(days=3)
    walls = [start]
    if recurring:
        ev.append(f"RRULE:{rule_text}")
        rule_for_ref = rule_text
        if "UNTIL=" in rule_text and rule_text.split("UNTIL=")[1][:16].endswith("Z"):
            # dateutil compares UNTIL with the naive wall times: give it the wall-clock UNTIL.
            u = datetime.strptime(rule_text.split("UNTIL=")[1][:15], "%Y%m%dT%H%M%S")
            wall_until = from_utc(u, frame.zone) if frame.kind == "zone" else u
            pre, post = rule_text.split("UNTIL=")
            rule_for_ref = pre + "UNTIL=" + stamp(wall_until) + post[16:]
        walls = list(rrulestr(rule_for_ref, dtstart=start).between(start, hi_wall, inc=True))
        if not walls or walls[0] != start:
            walls.insert(0, start)
    # RDATE: an extra start in the same frame.
    if recurring and rng.random() < 0.25:
        extra = start + timedelta(days=rng.randint(1, horizon_days), hours=0 if is_date else rng.randint(0, 23))
        ev.append(frame.prop("RDATE", extra))
        if extra not in walls:
            walls.append(extra)
        walls.sort()
    # Keys of the instances (instants, or wall times when floating).
    keys = {frame.key(w): w for w in walls}
    # EXDATEs: instances named in another zone or in UTC.
    if len(walls) > 2 and rng.random() < 0.5:
        for w in rng.sample(walls[1:], min(len(walls) - 1, rng.randint(1, 3))):
            k = frame.key(w)
            other = rng.choice(ZONES)
            other_wall = from_utc(k, ZoneInfo(other))
            if frame.kind == "zone" and rng.random() < 0.6 and to_utc(other_wall, ZoneInfo(other)) == k:
                ev.append(f"EXDATE;TZID={other}:{stamp(other_wall)}")
            elif frame.kind in ("zone", "utc"):
                ev.append(f"EXDATE:{stamp(k)}Z")
            else:
                ev.append(frame.prop("EXDATE", w))
            keys.pop(k, None)
    # The master's instances: (start key, end key).
    def master_end(w):
        if dtend_wall is not None:
            return frame.key(w + (dtend_wall - start))
        if nominal_days or exact:
            return frame.key(w + timedelta(days=nominal_days)) + timedelta(seconds=exact)
        return frame.key(w)
    instances = {k: (k, max(k, master_end(w)), "m") for k, w in keys.items()}
    own = []
    ev.append("END:VEVENT")
    lines += ev
    # Overrides.
    if recurring and len(walls) > 1 and frame.kind != "date" and rng.random() < 0.4:
        chosen = sorted(rng.sample(walls, min(len(walls), rng.randint(1, 2))))
        range_done = False
        for w in chosen:
            k = frame.key(w)
            ov = ["BEGIN:VEVENT", f"UID:{uid}", f"SUMMARY:Moved {uid}"]
            use_range = not range_done and rng.random() < 0.25 and frame.kind == "zone"
            rid_line = frame.prop("RECURRENCE-ID", w)
            if frame.kind == "zone" and rng.random() < 0.3:
                rid_line = f"RECURRENCE-ID:{stamp(k)}Z"
            if use_range:
                rid_line = rid_line.replace("RECURRENCE-ID", "RECURRENCE-ID;RANGE=THISANDFUTURE", 1)
            ov.append(rid_line)
            cancelled = rng.random() < 0.25
            shift = timedelta(hours=rng.choice([-30, -2, 1, 3, 48]))
            new_start = w + shift
            length = timedelta(minutes=rng.choice([15, 45, 120]))
            ov.append(frame.prop("DTSTART", new_start))
            ov.append(frame.prop("DTEND", new_start + length))
            if cancelled:
                ov.append("STATUS:CANCELLED")
            ov.append("END:VEVENT")
            lines += ov
            s_key = frame.key(new_start)
            e_key = frame.key(new_start + length)
            if use_range:
                range_done = True
                later = [kk for kk in instances if kk > k and instances[kk][2] == "m"]
                for kk in later:
                    if cancelled:
                        del instances[kk]
                    else:
                        ns = kk + (s_key - k)
                        instances[kk] = (ns, ns + (e_key - s_key), "o")
            instances.pop(k, None)
            if not cancelled:
                own.append((s_key, e_key, "o"))
    lines.append("END:VCALENDAR")
    out = []
    for s_k, e_k, who in list(instances.values()) + own:
        if s_k < hi and (e_k > lo or (e_k == s_k and s_k >= lo)):
            out.append((secs(s_k), secs(e_k), frame.form(), who))
    return "\r\n".join(lines) + "\r\n", secs(lo), secs(hi), sorted(out)


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 16)
    with open(path, "w") as out:
        for i in range(count):
            text, lo, hi, inst = make_event(rng, f"ev{i}")
            out.write("EVENT\n" + text + "ENDICS\n")
            out.write(f"WINDOW {lo} {hi}\n")
            for s, e, form, who in inst:
                out.write(f"I {s} {e} {form} {who}\n")
            out.write("END\n")


if __name__ == "__main__":
    main()
