#!/usr/bin/env python3
"""Writes the link order of the program: the names of every function that real sessions of
build/kem run, so that the linker can put them together at the start of the code. The kernel
maps a program's code in whole blocks around each page it runs; with the run code in a few
blocks, the code it never runs (error paths, the C library's unused parts) is never mapped,
and the resident memory stays near the size of the code that runs.

The order: first the functions of an ordinary unattended installation (the memory benchmark,
run under valgrind's callgrind and, for the start-up that valgrind does not show as it is,
natively one instruction at a time), then the other versions of the C library's
processor-dependent functions among them, then what the whole-program tests in tests/e2e run
(the pre-check, undo, the popups, errors, the screen; under callgrind), the code that more of
their processes run first. Needs valgrind (Debian: valgrind) and a Release build; takes a few
minutes. The build links by the order it finds in tools/link_order.txt.

    tools/make_link_order.py [BUILD_DIR]   (default: build; writes tools/link_order.txt)
"""
import concurrent.futures
import ctypes
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

source_dir = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build_dir = os.path.abspath(sys.argv[1] if len(sys.argv) == 2 else os.path.join(source_dir, "build"))
kem = os.path.join(build_dir, "kem")
order_file = os.path.join(source_dir, "tools", "link_order.txt")

if shutil.which("valgrind") is None:
    sys.exit("make_link_order: valgrind is not installed (Debian package valgrind)")


# ptrace requests and the offset of the instruction pointer in the saved registers (x86-64).
PTRACE_TRACEME, PTRACE_PEEKUSER, PTRACE_SINGLESTEP, PTRACE_DETACH = 0, 3, 9, 17
RIP_OFFSET = 16 * 8
STEP_LIMIT = 400_000


def step_program(profile, argv):
    """Runs the program natively one instruction at a time and writes the addresses of the
    instructions it ran to profile, one a line. Valgrind's start-up differs from the kernel's
    (no vDSO, another processor), so the start-up code of a real run is seen only this way.
    Stepping is slow: after STEP_LIMIT instructions (start-up and the first package) the
    program runs on untraced; callgrind's profiles cover the rest."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.restype = ctypes.c_long
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    child = os.fork()
    if child == 0:
        try:
            libc.ptrace(PTRACE_TRACEME, 0, None, None)
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    addresses = set()
    steps = 0
    while True:
        _, status = os.waitpid(child, 0)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            break
        signal = os.WSTOPSIG(status)
        if signal == 5:  # SIGTRAP: one step done (or the exec)
            signal = 0
            addresses.add(libc.ptrace(PTRACE_PEEKUSER, child, RIP_OFFSET, None))
        steps += 1
        if steps >= STEP_LIMIT:
            libc.ptrace(PTRACE_DETACH, child, None, signal)
            _, status = os.waitpid(child, 0)
            break
        libc.ptrace(PTRACE_SINGLESTEP, child, None, signal)
    with open(profile, "w") as out:
        out.writelines(f"{address:#x}\n" for address in sorted(addresses))
    sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))


def write_stepper(work):
    """A stand-in build directory whose kem runs the real program under step_program."""
    fake_build = os.path.join(work, "build-stepped")
    profiles = os.path.join(work, "stepped")
    os.mkdir(fake_build)
    os.mkdir(profiles)
    wrapper = os.path.join(fake_build, "kem")
    with open(wrapper, "w") as out:
        out.write("#!/bin/sh\n"
                  f"exec python3 {os.path.abspath(__file__)} --step {profiles}/cg.$$ {kem} \"$@\"\n")
    os.chmod(wrapper, 0o755)
    return fake_build, profiles


def write_wrapper(work, tag):
    """A stand-in build directory whose kem runs the real program under callgrind, one
    profile per process in work/tag, valgrind's own lines in a log, not in the program's."""
    fake_build = os.path.join(work, "build-" + tag)
    profiles = os.path.join(work, tag)
    os.mkdir(fake_build)
    os.mkdir(profiles)
    wrapper = os.path.join(fake_build, "kem")
    with open(wrapper, "w") as out:
        out.write("#!/bin/sh\n"
                  "exec valgrind -q --tool=callgrind --dump-instr=yes --compress-pos=no "
                  f"--compress-strings=no --log-file={profiles}/log.%p "
                  f"--callgrind-out-file={profiles}/cg.%p {kem} \"$@\"\n")
    os.chmod(wrapper, 0o755)
    return fake_build, profiles


def run_sessions(work):
    """The memory benchmark, stepped natively and under callgrind, and every whole-program
    test under callgrind, four at a time. Their verdicts do not matter here (timings differ
    under valgrind), only the code they run. Returns the benchmark's profile directories and
    the tests' one."""
    stepped_build, stepped_profiles = write_stepper(work)
    bench_build, bench_profiles = write_wrapper(work, "bench")
    e2e_build, e2e_profiles = write_wrapper(work, "e2e")
    e2e_kem = os.path.join(e2e_build, "kem")
    memory_bench = os.path.join(source_dir, "bench", "install_memory.sh")
    sessions = [["bash", memory_bench, stepped_build], ["bash", memory_bench, bench_build]]
    sessions += [["bash", script, e2e_kem, source_dir]
                 for script in sorted(glob.glob(os.path.join(source_dir, "tests", "e2e", "*.sh")))]

    def run(session):
        subprocess.run(["timeout", "900"] + session, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        print("profiled", os.path.relpath(session[1], source_dir), flush=True)

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        list(pool.map(run, sessions))
    return [stepped_profiles, bench_profiles], e2e_profiles


# A profile line that starts with an instruction's address.
ADDRESS = re.compile(r"^0x([0-9a-fA-F]+)\b")


def run_addresses(profiles):
    """For each profile (one process) in the directory, the addresses of the instructions
    it ran. A process that a test ended while callgrind wrote its profile (a time limit, a
    signal, a closed terminal) leaves a last line cut short, which is passed over."""
    runs = []
    for path in glob.glob(os.path.join(profiles, "cg.*")):
        addresses = set()
        with open(path, errors="replace") as profile:
            for line in profile:
                match = ADDRESS.match(line)
                if match:
                    addresses.add(int(match.group(1), 16))
        runs.append(addresses)
    return runs


def code_symbols():
    """(address, size, names) of every function of the program, in address order; aliases
    (an IFUNC and its resolver, a C1/C2 constructor pair) share one entry. A function without
    a size (the start-up files' ones) reaches to the next."""
    listing = subprocess.run(["nm", "--defined-only", "-S", "-n", kem], capture_output=True,
                             text=True, check=True).stdout
    by_address = {}
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3:
            fields.insert(1, "0")
        if len(fields) != 4 or fields[2] not in "tTwWi":
            continue
        address, size = int(fields[0], 16), int(fields[1], 16)
        entry = by_address.setdefault(address, [0, []])
        entry[0] = max(entry[0], size)
        entry[1].append(fields[3])
    addresses = sorted(by_address)
    symbols = []
    for i, address in enumerate(addresses):
        size, names = by_address[address]
        if size == 0 and i + 1 < len(addresses):
            size = addresses[i + 1] - address
        symbols.append((address, size, names))
    return symbols


def functions_run(addresses, symbols):
    """The indices in symbols of the functions holding one of the addresses."""
    run = sorted(addresses)
    found = []
    i = 0
    for index, (address, size, _) in enumerate(symbols):
        while i < len(run) and run[i] < address:
            i += 1
        if i < len(run) and run[i] < address + max(size, 1):
            found.append(index)
    return found


# The C library picks one of several versions of its string and memory functions by the
# processor's features when the program starts. Valgrind's processor lacks the newest ones, so
# the versions a profile shows are not always those a real run takes: the others of the same
# function follow the ordinary code, those for the newest processors first.
VARIANT = re.compile(r"^(__\w+?)_(sse2|ssse3|sse4|sse42|avx|avx2|evex|avx512|erms|generic)(_\w+)?$")


def variant_preference(name):
    kind = VARIANT.match(name).group(2)
    return 0 if kind in ("evex", "avx512") else 1 if kind.startswith("avx") else 2


def other_variants(ordinary, symbols):
    """The indices of the other versions of the C library's functions among ordinary."""
    families = set()
    for index in ordinary:
        for name in symbols[index][2]:
            match = VARIANT.match(name)
            if match:
                families.add(match.group(1))
    others = []
    for index, (_, _, names) in enumerate(symbols):
        match = VARIANT.match(names[0])
        if index not in ordinary and match and match.group(1) in families:
            others.append(index)
    return sorted(others, key=lambda index: (variant_preference(symbols[index][2][0]), index))


def main():
    with tempfile.TemporaryDirectory() as work:
        bench_profiles, e2e_profiles = run_sessions(work)
        bench_runs = [run for profiles in bench_profiles for run in run_addresses(profiles)]
        e2e_runs = run_addresses(e2e_profiles)
    symbols = code_symbols()
    # First what an ordinary installation runs, then what the other sessions run, the code
    # most of their processes run before the rarer; in address order within a rank, which
    # keeps each source file's functions together.
    ordinary = set(functions_run(set().union(*bench_runs), symbols))
    processes = {}
    for addresses in e2e_runs:
        for index in functions_run(addresses, symbols):
            processes[index] = processes.get(index, 0) + 1
    variants = other_variants(ordinary, symbols)
    first = set(ordinary) | set(variants)
    ranked = sorted(ordinary) + variants + sorted(set(processes) - first,
                                                  key=lambda index: (-processes[index], index))
    names = list(dict.fromkeys(name for index in ranked for name in symbols[index][2]))
    with open(order_file, "w") as out:
        for name in names:
            out.write(name + "\n")
    print(f"{len(ordinary)} functions run by an installation, {len(ranked)} by all sessions "
          f"({len(bench_runs) + len(e2e_runs)} processes): "
          f"{os.path.relpath(order_file, source_dir)}")


if len(sys.argv) > 3 and sys.argv[1] == "--step":
    step_program(sys.argv[2], sys.argv[3:])
main()
