"""Lists the event instances of calendar files in a window as a second reader sees them
(python icalendar with recurring_ical_events, in /usr/bin/python3), for
tests/test_instances_corpus.cpp.

    python3 instances_corpus.py FROM TO FILE...     FROM, TO: YYYYMMDD

For each FILE it prints "FILE <path>", then either "UNREAD <reason>" when the reader
cannot read it or expand it, or one line per instance of a VEVENT:
    I <kind> <start> <uid>
kind u: a zoned or UTC start, <start> in seconds since 1970 UTC; f: a floating start, its
wall-clock time in seconds as if it were UTC; d: a DATE start, its day at 00:00 likewise.
Exit status 3 when the reader is not installed.
"""
import datetime
import sys

try:
    import icalendar
    import recurring_ical_events
except ImportError:
    sys.exit(3)

EPOCH = datetime.datetime(1970, 1, 1)


def seconds(naive):
    delta = naive - EPOCH
    return delta.days * 86400 + delta.seconds


def main():
    lo = datetime.datetime.strptime(sys.argv[1], "%Y%m%d")
    hi = datetime.datetime.strptime(sys.argv[2], "%Y%m%d")
    for path in sys.argv[3:]:
        print("FILE", path)
        try:
            with open(path, "rb") as f:
                cal = icalendar.Calendar.from_ical(f.read())
            events = recurring_ical_events.of(cal).between(lo, hi)
            lines = []
            for ev in events:
                start = ev["DTSTART"].dt
                uid = str(ev.get("UID", ""))
                if isinstance(start, datetime.datetime):
                    if start.tzinfo is not None and start.utcoffset() is not None:
                        when = start.astimezone(datetime.timezone.utc).replace(tzinfo=None)
                        lines.append("I u %d %s" % (seconds(when), uid))
                    else:
                        lines.append("I f %d %s" % (seconds(start.replace(tzinfo=None)), uid))
                else:
                    lines.append("I d %d %s" % (seconds(datetime.datetime(start.year, start.month, start.day)), uid))
        except Exception as e:  # the reader's own faults count as "cannot read"
            print("UNREAD", type(e).__name__, str(e).replace("\n", " ")[:120])
            continue
        for line in lines:
            print(line)
    sys.stdout.flush()


if __name__ == "__main__":
    main()
