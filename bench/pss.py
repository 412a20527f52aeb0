"""PSS of a process tree, plain and as if the tree ran alone.

The plain figure is the sum of each process's Pss line in smaps_rollup. It moves with whatever
else maps the same library pages: another WebKit program running beside the bench (a test of the
same program, say) takes half of every shared page and the figure drops by tens of MiB. The
"alone" figure divides each resident page of the tree only among the tree and the other processes
of its own session (its X server, bus and daemons), as if the session ran alone on the machine
(from /proc/PID/pagemap, which gives page frame numbers only to root). Both are in KiB."""

import collections
import ctypes
import re
from pathlib import Path

import numpy

PAGE_KIB = 4
_PRESENT = numpy.uint64(1 << 63)
_PFN_MASK = numpy.uint64((1 << 55) - 1)
_RANGE = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) ")


def process_tree(root):
    """The root's pid and every descendant's (the web and network processes)."""
    children = collections.defaultdict(list)
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            text = stat.read_text()
        except OSError:
            continue
        children[int(text.rsplit(")", 1)[1].split()[1])].append(int(stat.parent.name))
    found, pending = [], [root]
    while pending:
        pid = pending.pop()
        found.append(pid)
        pending.extend(children[pid])
    return found


def comm(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def plain_pss(pids):
    """{pid: Pss KiB} from smaps_rollup; processes that ended are left out."""
    result = {}
    for pid in pids:
        try:
            for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    result[pid] = int(line.split()[1])
        except OSError:
            pass
    return result


def anonymous_kib(pids):
    """{pid: KiB} of anonymous memory in use: what no reclaim of file pages can take away, less
    what the process has handed back with MADV_FREE (LazyFree) but the kernel not yet taken."""
    result = {}
    for pid in pids:
        try:
            fields = dict(line.split(":", 1) for line in
                          Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines()[1:])
        except (OSError, ValueError):
            continue
        result[pid] = int(fields["Anonymous"].split()[0]) - int(fields["LazyFree"].split()[0])
    return result


def _resident_ranges(pid):
    """(start, end, name) of each mapping that has resident pages."""
    ranges, current = [], None
    for line in Path(f"/proc/{pid}/smaps").read_text().splitlines():
        match = _RANGE.match(line)
        if match:
            fields = line.split(None, 5)
            name = fields[5].strip() if len(fields) > 5 else "[anon]"
            current = (int(match.group(1), 16), int(match.group(2), 16), name)
        elif line.startswith("Rss:") and current and int(line.split()[1]) > 0:
            ranges.append(current)
    return ranges


def _pfns(pid, ranges):
    """[(name, pfn array)] of the resident pages of each range."""
    found = []
    with open(f"/proc/{pid}/pagemap", "rb", buffering=0) as pagemap:
        for start, end, name in ranges:
            pagemap.seek(start // 4096 * 8)
            data = pagemap.read((end - start) // 4096 * 8)
            entries = numpy.frombuffer(data, dtype=numpy.uint64)
            present = entries[(entries & _PRESENT) != 0] & _PFN_MASK
            found.append((name, present[present != 0]))
    return found


def _zero_pfn():
    """The frame of the kernel's zero page: what a read of untouched anonymous memory maps."""
    import mmap
    area = mmap.mmap(-1, 4096, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
    area[0]  # a read fault maps the zero page
    address = ctypes.addressof(ctypes.c_char.from_buffer(area))
    with open("/proc/self/pagemap", "rb", buffering=0) as pagemap:
        pagemap.seek(address // 4096 * 8)
        entry = int.from_bytes(pagemap.read(8), "little")
    return entry & ((1 << 55) - 1) if entry >> 63 else 0


def alone_pss(pids, session):
    """({pid: KiB}, {pid: {mapping: KiB}}) with each resident page of the tree shared only among
    the tree and the processes of its session (pids as well: the X server, the bus, the
    notification daemon); None without access to the page frame numbers (not root)."""
    ours = set(pids)
    try:
        pages = {pid: _pfns(pid, _resident_ranges(pid)) for pid in pids}
    except OSError:
        return None
    frames = [p for mappings in pages.values() for _, p in mappings]
    if not frames or not any(len(p) for p in frames):
        return None  # page frame numbers are hidden from this user
    files = {name for mappings in pages.values() for name, _ in mappings if name.startswith("/")}
    theirs = []
    for pid in set(session) - ours:
        try:
            # Unrelated processes share only files' pages with the tree.
            ranges = [r for r in _resident_ranges(pid) if r[2] in files]
            theirs += [p for _, p in _pfns(pid, ranges)]
        except OSError:
            continue
    mine = numpy.concatenate(frames)
    unique, counts = numpy.unique(mine, return_counts=True)
    if theirs:
        other, other_counts = numpy.unique(numpy.concatenate(theirs), return_counts=True)
        at = numpy.searchsorted(other, unique)
        at[at >= len(other)] = 0
        hit = other[at] == unique
        counts[hit] += other_counts[at[hit]]
    weight = PAGE_KIB / counts
    weight[unique == _zero_pfn()] = 0  # smaps counts no zero page either
    totals, by_mapping = {}, {}
    for pid, mappings in pages.items():
        per = collections.Counter()
        for name, frames_of in mappings:
            per[name] += float(weight[numpy.searchsorted(unique, frames_of)].sum())
        by_mapping[pid] = per
        totals[pid] = sum(per.values())
    return totals, by_mapping


def grouped(by_mapping):
    """A mapping breakdown folded into the groups a reader cares about."""
    groups = collections.Counter()
    for name, kib in by_mapping.items():
        base = name.rsplit("/", 1)[-1]
        if name in ("[heap]",):
            key = "heap"
        elif name.startswith("[anon") or name == "[anon]":
            key = "anonymous"
        elif "memfd:" in name or name.startswith("/SYSV") or name.startswith("/dev/shm"):
            key = "shared memory"
        elif "LLVM" in base or "/dri/" in name or "libgallium" in base or "mesa" in base or \
                base.startswith(("libGL", "libEGL", "libgbm", "libglapi")):
            key = "Mesa (GL, LLVM)"
        elif base.startswith(("libwebkit2gtk", "libjavascriptcoregtk")):
            key = "WebKit, JavaScriptCore"
        elif base.startswith("libflite"):
            key = "speech (flite)"
        elif name.startswith("/usr/share/fonts") or base.endswith((".ttf", ".ttc", ".otf")):
            key = "fonts"
        elif base.startswith("libicu"):
            key = "ICU"
        elif base.startswith(("libgtk", "libgdk", "libgio", "libglib", "libgobject", "libcairo",
                              "libpango", "libharfbuzz", "libfreetype")):
            key = "GTK, GLib, cairo, pango"
        elif name.startswith("/"):
            key = "other libraries and files"
        else:
            key = "other (" + name + ")"
        groups[key] += kib
    return groups
