"""Reads our renderings with a Python iCalendar reader and compares what it reads with what
our tree holds, for tests/test_peers.cpp.

    python3 peer_read.py PEER CASES.json        PEER: icalendar or vobject
    python3 peer_read.py PEER --rewrite IN OUT  read IN, write what was read to OUT

CASES.json is a list of {"name", "rendered": path, "original": path or null, "errors": the
count of error properties in the tree, "props"}, where
props lists [NAME, VALUE, {PARAM: VALUE}] for the properties compared (the TEXT properties
and calendar addresses below, and X- properties), as the tree holds them. For each case:
  - the reader must read the rendering, unless it cannot read the original either or our
    reader refused some of the original's lines;
  - the properties it reports (same selection) must be those of the tree, in any order,
    parameter values joined with "," where the reader gives a list.
Prints one line per problem; exit status 1 if there was any, 0 if none, 3 if PEER is not
installed.
"""
import collections
import json
import logging
import quopri
import re
import sys

COMPARED = {"SUMMARY", "DESCRIPTION", "LOCATION", "COMMENT", "CONTACT", "ORGANIZER", "ATTENDEE"}


def compared(name):
    name = name.upper()
    return name in COMPARED or name.startswith("X-")


def joined(v):
    if isinstance(v, (list, tuple)):
        return ",".join(str(x) for x in v)
    return str(v)


def read_icalendar(text):
    import icalendar

    props = []
    for cal in icalendar.Calendar.from_ical(text, multiple=True):
        for comp in cal.walk():
            for name, value in comp.property_items(recursive=False, sorted=False):
                if name in ("BEGIN", "END") or not compared(name):
                    continue
                for v in value if isinstance(value, list) else [value]:
                    params = {k.upper(): joined(p) for k, p in getattr(v, "params", {}).items()}
                    props.append([name.upper(), str(v), params])
    return props


def read_vobject(text):
    import vobject

    props = []

    def walk(comp):
        for child in comp.getChildren():
            if isinstance(child, vobject.base.Component):
                walk(child)
            elif compared(child.name):
                params = {k.upper(): joined(p) for k, p in child.params.items()}
                props.append([child.name.upper(), str(child.value), params])

    for comp in vobject.readComponents(text):
        walk(comp)
    return props


def icalendar_reading(name, text):
    """What python icalendar 4.0.3 reads for the TEXT property NAME holding `text` when it is
    written escaped as RFC 5545 has it, alone in a small calendar. That version drops a
    backslash written before an escaped ';' or ',' ("\\\\\\;" reads as ";"); this tells that
    fault apart from a difference in our rendering. Only texts holding a backslash are
    looked at."""
    import icalendar

    if "\\" not in text:
        return None
    escaped = text.replace("\\", "\\\\").replace(";", "\\;").replace(",", "\\,")
    escaped = escaped.replace("\r\n", "\\n").replace("\r", "\\n").replace("\n", "\\n")
    small = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n%s:%s\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n" % (name, escaped)
    try:
        return str(icalendar.Calendar.from_ical(small).walk("VEVENT")[0][name])
    except Exception:
        return None


def key(prop):
    return json.dumps(prop, sort_keys=True, ensure_ascii=False)


def escaped(text):
    out = text.replace("\\", "\\\\").replace(";", "\\;").replace(",", "\\,")
    return out.replace("\r\n", "\\n").replace("\r", "\\n").replace("\n", "\\n")


def icalendar_param(value):
    """python icalendar 4.0.3 takes a backslash before ',', ';', ':' or a backslash in a
    parameter value as an escape (RFC 5545 has none there: 'CN=Joe Bob\\: Magician' holds the
    backslash), and reads '%3A' in a parameter value as ':'."""
    return re.sub(r"\\([,;:\\])", r"\1", value).replace("%3A", ":")


def peer_readings(peer, name, value, params):
    """Other readings of [NAME, VALUE, PARAMS] that come from the reader's own faults, not from
    our text:
      - python icalendar 4.0.3 drops a backslash before an escaped ';' or ',' in TEXT (see
        icalendar_reading), unescapes calendar addresses as if they were TEXT, and reads
        parameter values as icalendar_param says;
      - vobject 0.9.6 leaves the value of an X- property as written, escapes and all, inside
        components it does not know, keeps only the first item of an X- property's list
        (X-APPLE-STRUCTURED-LOCATION;VALUE=URI:geo:48.3,14.2 reads as geo:48.3), and decodes ENCODING=QUOTED-PRINTABLE (vCard 2.1),
        dropping the parameter."""
    out = []
    if peer == "icalendar":
        values = [value]
        faulty = icalendar_reading(name, value)
        if faulty is not None:
            values.append(faulty)
        if name in ("ORGANIZER", "ATTENDEE"):
            values.append(re.sub(r"\\([,;:\\])", r"\1", value))
        for v in values:
            for p in (params, {k: icalendar_param(x) for k, x in params.items()}):
                if v != value or p != params:
                    out.append([name, v, p])
    if peer == "vobject":
        if name.startswith("X-"):
            out.append([name, escaped(value), params])
            if "," in value:  # and keeps only the first item of a VALUE=URI list
                out.append([name, value.split(",")[0], params])
        if params.get("ENCODING", "").upper() == "QUOTED-PRINTABLE":
            decoded = quopri.decodestring(value.encode("utf-8", "surrogateescape")).decode("utf-8", "replace")
            out.append([name, decoded, {k: v for k, v in params.items() if k != "ENCODING"}])
    return out


TOKEN = re.compile(r"^[A-Za-z0-9-]+$")


def considered(prop):
    """Properties left out on both sides: a name that is not a token (readers may drop such a
    line)."""
    return TOKEN.match(prop[0]) is not None


def compare(peer, case, got):
    # Parameter names are case-insensitive; the readers give them in upper case.
    props = [[n, v, {k.upper(): x for k, x in p.items()}] for n, v, p in case["props"]]
    want = collections.Counter(key(p) for p in props if considered(p))
    have = collections.Counter(key(p) for p in got if considered(p))
    problems = []
    missing = want - have
    extra = have - want
    # Forgive exactly the differences that a reader's own fault explains.
    for k in list(missing):
        for alt in peer_readings(peer, *json.loads(k)):
            fk = key(alt)
            n = min(missing[k], extra[fk])
            missing[k] -= n
            extra[fk] -= n
    # python icalendar 4.0.3 takes a backslash before ';' or ':' in a parameter value as an
    # escape, so a value that ends in a backslash swallows what follows ('X-TITLE=a\\;X-B=1'
    # gives one parameter): any reading of the same property is let pass.
    if peer == "icalendar":
        for k in list(missing):
            name, _, params = json.loads(k)
            if missing[k] == 0 or not any("\\" in v for v in params.values()):
                continue
            for fk in list(extra):
                if extra[fk] > 0 and json.loads(fk)[0] == name:
                    extra[fk] -= 1
                    missing[k] -= 1
                    break
    missing += collections.Counter()
    extra += collections.Counter()
    for k in missing.elements():
        problems.append("%s: %s: not read as in the tree: %s" % (peer, case["name"], k[:300]))
    for k in extra.elements():
        problems.append("%s: %s: read instead: %s" % (peer, case["name"], k[:300]))
    return problems


def read_file(path):
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as f:
        return f.read()


def rewrite(peer, source, target):
    """Reads `source` with the reader and writes what it read to `target`, as that library
    writes a calendar."""
    text = read_file(source)
    if peer == "icalendar":
        import icalendar

        out = icalendar.Calendar.from_ical(text).to_ical()
    else:
        import vobject

        out = vobject.readOne(text).serialize().encode("utf-8")
    with open(target, "wb") as f:
        f.write(out)
    return 0


def main():
    peer = sys.argv[1]
    try:
        __import__(peer)
    except ImportError:
        return 3
    if sys.argv[2] == "--rewrite":
        return rewrite(peer, sys.argv[3], sys.argv[4])
    cases_path = sys.argv[2]
    logging.disable(logging.CRITICAL)  # vobject logs every time zone it cannot look up
    reader = read_icalendar if peer == "icalendar" else read_vobject
    with open(cases_path, encoding="utf-8", errors="surrogateescape") as f:
        cases = json.load(f)
    problems = []
    checked = 0
    for case in cases:
        try:
            got = reader(read_file(case["rendered"]))
        except Exception as e:
            if case["errors"] > 0:
                # Our reader refused lines of the original (X-SKD-ERROR properties took their
                # place, a TZOFFSETFROM of +5328 say): the rendering may lack what a reader
                # requires. Only the values it could read are compared.
                continue
            if case["original"] is not None:
                try:
                    reader(read_file(case["original"]))
                except Exception:
                    continue  # the reader cannot read the original either
            problems.append("%s: %s: rendering not read: %s: %s" % (peer, case["name"], type(e).__name__, e))
            continue
        checked += 1
        problems.extend(compare(peer, case, got))
    for p in problems:
        print(p)
    print("%s: %d of %d renderings read and compared, %d problems" % (peer, checked, len(cases), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
