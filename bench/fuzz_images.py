"""The mutator and the judge of bench/fuzz-images.sh (see there)."""
import os
import random
import shutil
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

binary, work, faults, runs, seed = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
seeds = [open(os.path.join(work, name), "rb").read() for name in ("seed.bmp", "seed.png", "seed.jpeg")]
INTERESTING = [0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF]


def mutate(data: bytes, rng: random.Random) -> bytes:
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        if not data:
            data += bytes(rng.randrange(256) for _ in range(16))
        choice = rng.randrange(6)
        at = rng.randrange(len(data))
        if choice == 0:  # flip a bit
            data[at] ^= 1 << rng.randrange(8)
        elif choice == 1:  # an extreme value where a header field may be
            at = rng.randrange(min(len(data), 128))
            width = rng.choice((1, 2, 4))
            value = rng.choice(INTERESTING) & ((1 << (8 * width)) - 1)
            data[at:at + width] = value.to_bytes(width, rng.choice(("little", "big")))
        elif choice == 2:  # cut
            del data[rng.randrange(len(data)):]
        elif choice == 3:  # a piece repeated
            end = min(len(data), at + rng.randint(1, 4096))
            data[at:at] = data[at:end] * rng.randint(1, 8)
        elif choice == 4:  # garbage at the end
            data += bytes(rng.randrange(256) for _ in range(rng.randint(1, 512)))
        else:  # a random byte
            data[at] = rng.randrange(256)
    return bytes(data)


def ours(line: str) -> bool:
    return line.startswith("earsight analyse: ") or line.startswith("Try 'earsight analyse --help'")


def one(index: int):
    rng = random.Random(seed * 1_000_003 + index)
    which = rng.randrange(len(seeds))
    data = mutate(seeds[which], rng)
    path = os.path.join(work, f"case{index}.{('bmp', 'png', 'jpeg')[which]}")
    with open(path, "wb") as f:
        f.write(data)
    mode = str(rng.randint(-1, 3))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    started = time.monotonic()
    try:
        done = subprocess.run([binary, "analyse", path, "--mode", mode], capture_output=True, timeout=20, env=env)
        status, err = done.returncode, done.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        status, err = "timeout", ""
    seconds = time.monotonic() - started
    fault = None
    if status == "timeout" or (isinstance(status, int) and (status < 0 or status >= 3)):
        fault = f"status {status}"
    elif "Sanitizer" in err or "runtime error" in err:
        fault = "sanitizer report"
    elif any(line and not ours(line) for line in err.splitlines()):
        fault = "a line not ours: " + next(line for line in err.splitlines() if line and not ours(line))
    if fault:
        kept = os.path.join(faults, os.path.basename(path))
        shutil.copy(path, kept)
        with open(kept + ".txt", "w") as f:
            f.write(f"mode {mode}; {fault}\n{err}")
    os.remove(path)
    return status, fault, seconds


results = []
with ThreadPoolExecutor(max_workers=max(1, os.cpu_count() or 1)) as pool:
    for n, result in enumerate(pool.map(one, range(runs)), 1):
        results.append(result)
        if sys.stderr.isatty() and n % 50 == 0:
            print(f"\r{n}/{runs}", end="", file=sys.stderr)
if sys.stderr.isatty():
    print(file=sys.stderr)
found = [r for r in results if r[1]]
refused = sum(1 for status, fault, _ in results if not fault and status in (1, 2))
slowest = max(r[2] for r in results)
print(f"{len(results)} runs: {len(results) - refused - len(found)} analysed, {refused} refused with a line of ours, "
      f"{len(found)} faults; slowest run {slowest:.2f} s")
for status, fault, _ in found[:10]:
    print(f"  fault: {fault}")
if found:
    print(f"inputs of the faults: {faults}")
sys.exit(1 if found else 0)
