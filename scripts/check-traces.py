#!/usr/bin/env python3
"""Holds docs/traces.md's table of failure reports to the codes the component
writes: every (module, code) a report call in the sources writes must have a
row with its meaning and what to do, and every row must name a code still
written. Report calls are read from the sources; a call whose module or code
this script cannot read fails the check, so that a new form of call is
taught here rather than missed.

    scripts/check-traces.py [--list]   (--list prints the codes found)
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
FOLDERS = ["base", "common", "tooldata", "placedata", "handling", "hostlink", "container"]
TABLE = ROOT / "docs" / "traces.md"

# The calls that write a failure report, and where their module and code are.
#   module: an argument index, or a fixed module for the call
CALLS = [
    # Trace().WriteError(module, code, text) and the container's WriteError(code, text)
    (re.compile(r"\bWriteError\(\s*([^,()]+?)\s*,\s*([^,()]+?)\s*,"), 0, 1),
    (re.compile(r"(?<![.>])\bWriteError\(\s*(-?\d+)\s*,"), "RPCContainer", 0),
    # the failure being handled: ReportCurrentFailure(module, code, prefix), its
    # composed form and the exchanges' escaping form
    (re.compile(r"\b(?:ReportCurrentFailure|ReportCurrentFailureAs|ReportPeerFailure)\(\s*([^,()]+?)\s*,"
                r"\s*([^,()]+?)\s*,"), 0, 1),
    # a failure the caller detects: ReportFailure(module, code, text), and an
    # exchange's ReportFailure(code, operation, message)
    (re.compile(r"(?<![.>])\bReportFailure\(\s*([^,()\d\s-][^,()]*?)\s*,\s*([^,()]+?)\s*,"), 0, 1),
    (re.compile(r"\bReportFailure\(\s*(-?\d+)\s*,"), "exchange", 0),
    # the handling worker's FailEvent(proxy, code, text)
    (re.compile(r"\bFailEvent\(\s*[^,()]+?\s*,\s*([^,()]+?)\s*,"), "RPCHandlingWorker", 0),
    # the container's StartReport(run, xml, function, stub, code, text): the
    # first plain number among its arguments
    (re.compile(r"(?<![\w.>:])StartReport\([^;{]*?,\s*(\d+)\s*,"), "RPCContainer", 0),
    # the container's SettleTransferState(code, operation) at a transfer's end
    (re.compile(r"\bSettleTransferState\(\s*(\d+)\s*,"), "RPCContainer", 0),
    # the container's OnHomeThread(code, operation) refusing a call on another thread
    (re.compile(r"\bOnHomeThread\(\s*(\d+)\s*,"), "RPCContainer", 0),
    # a file's own Report(code, text) under its kModule
    (re.compile(r"(?<![\w.>:])Report\(\s*(-?\d+)\s*,"), "kModule", 0),
]
DECLARATION = re.compile(r"^\s*(?:\[\[\w+\]\]\s*)?(?:int32_t|void)\s+[\w:]*(?:WriteError|ReportFailure|FailEvent|"
                         r"ReportPeerFailure|ReportCurrentFailure\w*|Report|SettleTransferState)\(\s*(?:int32_t|host::)")


def modules():
    text = (ROOT / "common" / "TraceModules.h").read_text()
    return {name: int(value) for name, value in re.findall(r"\b(k\w+)\s*=\s*(\d+);", text)}


def strip_comments(text):
    return re.sub(r"//[^\n]*", "", text)


def exchange_modules(names, files):
    """The module of each exchange class's file; the shared machinery writes for all of them."""
    own = {}
    for path, text in files.items():
        match = re.search(r"\.module\s*=\s*trace::(k\w+)", text)
        if match and path.parts[0] == "hostlink":
            own[path] = {names[match.group(1)]}
    shared = set().union(*own.values()) if own else set()
    return lambda path: own.get(path, shared)


def written_codes():
    names = modules()
    files = {}
    for folder in FOLDERS:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in (".cpp", ".h"):
                files[path.relative_to(ROOT)] = strip_comments(path.read_text())
    exchange = exchange_modules(names, files)
    found, problems = {}, []

    def module_of(expression, path, text):
        expression = expression.strip()
        if expression.isdigit():
            return {int(expression)}
        match = re.fullmatch(r"(?:trace::)?(k\w+)", expression)
        if match and match.group(1) in names:
            return {names[match.group(1)]}
        if expression == "kModule":
            local = re.search(r"kModule\s*=\s*trace::(k\w+)", text)
            if local:
                return {names[local.group(1)]}
        if expression.endswith(".module"):
            return exchange(path)
        return None

    for path, text in files.items():
        for pattern, module_at, code_at in CALLS:
            for match in pattern.finditer(text):
                line_no = text.count("\n", 0, match.start()) + 1
                line = text.splitlines()[line_no - 1]
                if DECLARATION.match(line) or re.search(r"\bint32_t\s+code\b", match.group(0)):
                    continue
                args = match.groups()
                if module_at == "exchange":
                    mods = exchange(path)
                elif module_at == "kModule":
                    mods = module_of("kModule", path, text)
                elif isinstance(module_at, str):
                    mods = {names["k" + module_at]}
                else:
                    mods = module_of(args[module_at], path, text)
                code = args[code_at].strip()
                if code == "code":
                    continue  # a wrapper handing its own code on
                if not mods or not re.fullmatch(r"-?\d+", code):
                    problems.append(f"{path}:{line_no}: cannot read the module and code of: {match.group(0)}")
                    continue
                for module in mods:
                    found.setdefault((module, int(code)), f"{path}:{line_no}")
    return found, problems


def table_rows():
    rows, problems = {}, []
    if not TABLE.exists():
        return rows, [f"{TABLE.relative_to(ROOT)} is missing"]
    for line_no, line in enumerate(TABLE.read_text().splitlines(), 1):
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) < 4 or not (cells[0].isdigit() and re.fullmatch(r"-?\d+", cells[1])):
            continue
        key = (int(cells[0]), int(cells[1]))
        if key in rows:
            problems.append(f"docs/traces.md:{line_no}: module {key[0]} code {key[1]} has two rows")
        if not cells[2] or not cells[3]:
            problems.append(f"docs/traces.md:{line_no}: module {key[0]} code {key[1]} has no meaning or no advice")
        rows[key] = line_no
    return rows, problems


def main():
    found, problems = written_codes()
    if "--list" in sys.argv[1:]:
        for (module, code), where in sorted(found.items()):
            print(f"{module} {code} {where}")
        return 0
    rows, table_problems = table_rows()
    problems += table_problems
    for key, where in sorted(found.items()):
        if key not in rows:
            problems.append(f"{where}: module {key[0]} code {key[1]} is written but not in docs/traces.md")
    for key, line_no in sorted(rows.items()):
        if key not in found:
            problems.append(f"docs/traces.md:{line_no}: module {key[0]} code {key[1]} is no longer written")
    for problem in problems:
        print(f"check-traces: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"check-traces: docs/traces.md explains all {len(found)} report codes the component writes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
