#!/usr/bin/env python3
"""Checks that every pkg-config module the native and the arm64 configure steps
ask for, and everything those modules require (private requirements included),
resolves from a file that belongs to a package the repository's package lists
install: a listed package or one that it depends on. A file that only happens
to be on this machine (installed by hand, or by earlier work) would let the
build pass here and fail on a fresh one.

Usage: scripts/check-pkg-config.py [--native-list FILE] [--cross-list FILE]

Run after the lists are installed and before the builds. Exits 1 naming each
module that does not resolve so, with the package that likely provides it.
"""
import argparse
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CROSS_ARCH, CROSS_TRIPLET = "arm64", "aarch64-linux-gnu"
# Options of pkg_check_modules that are not module names.
CMAKE_OPTIONS = {"REQUIRED", "QUIET", "NO_CMAKE_PATH", "NO_CMAKE_ENVIRONMENT_PATH",
                 "IMPORTED_TARGET", "GLOBAL"}


def run(args, **kw):
    return subprocess.run(args, check=True, text=True, capture_output=True, **kw).stdout


def read_list(path):
    names = []
    with open(path) as f:
        for line in f:
            word = line.split("#")[0].split()
            if word:
                names.append(word[0])
    return names


def configure_modules(cross):
    """The modules the CMake files ask pkg-config for. The stream servers under
    tests/fixtures run on the build machine and are never cross-built."""
    modules = []
    for folder, _, files in os.walk(ROOT):
        if "CMakeLists.txt" not in files or "/build" in folder.replace(ROOT, ""):
            continue
        rel = os.path.relpath(folder, ROOT)
        if cross and rel.startswith(os.path.join("tests", "fixtures")):
            continue
        text = open(os.path.join(folder, "CMakeLists.txt")).read()
        for call in re.findall(r"pkg_(?:check_modules|search_module)\s*\(([^)]*)\)", text):
            words = call.split()[1:]  # the first is the variables' prefix
            for word in words:
                if word not in CMAKE_OPTIONS:
                    modules.append((re.split(r"[<>=]", word)[0], os.path.join(rel, "CMakeLists.txt")))
    return modules


class Packages:
    """What dpkg has installed, and the closure of a package list under
    Depends and Pre-Depends, taken as dpkg resolved them on this machine."""

    def __init__(self):
        self.native = run(["dpkg", "--print-architecture"]).strip()
        self.installed = {}  # (name, arch) -> (multi_arch, depends)
        self.providers = {}  # virtual name -> [(name, arch)]
        self.owned = None  # path -> owners, filled on first use
        fmt = "${Package}\t${Architecture}\t${db:Status-Status}\t${Multi-Arch}\t${Pre-Depends}, ${Depends}\t${Provides}\n"
        for line in run(["dpkg-query", "-W", "-f=" + fmt]).splitlines():
            name, arch, status, multi_arch, depends, provides = line.split("\t")
            if status != "installed":
                continue
            self.installed[(name, arch)] = (multi_arch, depends)
            for atom in filter(None, (p.strip() for p in provides.split(","))):
                self.providers.setdefault(atom.split()[0], []).append((name, arch))

    def resolve(self, atom, parent_arch):
        """The installed packages that satisfy one dependency atom of a package
        of parent_arch (multiarch rules, simplified to what dpkg allowed)."""
        name, _, qualifier = atom.split()[0].partition(":")
        arch = self.native if parent_arch == "all" else parent_arch
        found = []
        for key in [(name, a) for a in {arch, "all", self.native, CROSS_ARCH}] + self.providers.get(name, []):
            if key not in self.installed or key in found:
                continue
            multi_arch = self.installed[key][0]
            if key[1] in (arch, "all") or qualifier == "any" or qualifier == key[1] or multi_arch == "foreign":
                found.append(key)
        return found

    def listed(self, names):
        keys = []
        for entry in names:
            name, _, arch = entry.partition(":")
            for key in ([(name, arch)] if arch else [(name, self.native), (name, "all")]):
                if key in self.installed:
                    keys.append(key)
        return keys

    def closure(self, names):
        seen, todo = set(), self.listed(names)
        while todo:
            key = todo.pop()
            if key in seen:
                continue
            seen.add(key)
            for group in self.installed[key][1].split(","):
                for atom in filter(None, (a.strip() for a in group.split("|"))):
                    todo.extend(self.resolve(atom, key[1]))
        return seen

    def owners(self, path):
        """The installed packages that own a file, as (name, arch) keys."""
        path = os.path.realpath(path)
        if self.owned is None:
            # One search for every file under a pkgconfig folder: asking dpkg
            # file by file takes a good part of a second each.
            self.owned = self.search("*/pkgconfig/*")
        if path not in self.owned:
            self.owned.update(self.search(path))
        return self.owned.get(path, [])

    def search(self, pattern):
        result = subprocess.run(["dpkg", "-S", pattern], text=True, capture_output=True)
        found = {}
        for line in result.stdout.splitlines():
            packages, _, path = line.rpartition(": ")
            keys = []
            for entry in packages.split(", "):
                name, _, arch = entry.partition(":")
                keys.extend(k for k in self.installed if k[0] == name and (not arch or k[1] == arch))
            found[path] = keys
        return found


def show(key):
    return f"{key[0]}:{key[1]}" if key[1] not in ("all",) else key[0]


def pc_fields(path):
    """The variables and fields of a .pc file, variables expanded."""
    variables, fields = {}, {}
    for line in open(path):
        line = line.split("#")[0].strip()
        match = re.match(r"([A-Za-z0-9_.]+)\s*([=:])\s*(.*)", line)
        if not match:
            continue
        key, sep, value = match.groups()
        value = re.sub(r"\$\{(\w+)\}", lambda m: variables.get(m.group(1), ""), value)
        (variables if sep == "=" else fields)[key] = value
    return fields


def requirements(path):
    fields = pc_fields(path)
    text = ", ".join(fields.get(f, "") for f in ("Requires", "Requires.private"))
    # "a >= 1.0, b c" lists a, b and c; operators and versions are dropped.
    text = re.sub(r"(<=|>=|!=|=|<|>)\s*\S+", " ", text)
    return [m for m in re.split(r"[\s,]+", text) if m]


def made_from(path):
    """The native file a shim file was made from, or None for an ordinary one."""
    first = open(path).readline()
    match = re.match(r"# made from (\S+)", first)
    return match.group(1) if match else None


def check(title, search_path, modules, closure, packages, native_search_path):
    problems = []

    def find(module, folders):
        for folder in folders:
            candidate = os.path.join(folder, module + ".pc")
            if os.path.isfile(candidate):
                return candidate
        return None

    def outside(path):
        owners = packages.owners(path)
        return owners, not any(key in closure for key in owners)

    def likely_package(module):
        native = find(module, native_search_path)
        if not native:
            return f"a package with {module}.pc ('apt-file search {module}.pc')"
        names = [show(k) for k in packages.owners(native)]
        if not names:
            return f"the package of {native}"
        return " or ".join(n.split(":")[0] + (f":{title}" if title != packages.native else "") for n in names)

    seen, todo = set(), [(m, f"asked for in {where}") for m, where in modules]
    while todo:
        module, why = todo.pop(0)
        if module in seen:
            continue
        seen.add(module)
        path = find(module, search_path)
        if path is None:
            problems.append(f"{title}: {module} ({why}) is not found; it is likely in {likely_package(module)}")
            continue
        checked = [path]
        source = made_from(path)
        if source:
            # A shim file: its native original and the libraries it links to.
            checked = [source] + [os.path.join(os.path.dirname(os.path.dirname(path)), "lib", n)
                                  for n in os.listdir(os.path.join(os.path.dirname(os.path.dirname(path)), "lib"))]
        for file in checked:
            owners, missing = outside(file)
            if not owners:
                problems.append(f"{title}: {module} ({why}) comes from {file}, which no package owns")
            elif missing:
                problems.append(f"{title}: {module} ({why}) comes from {file}, of "
                                f"{', '.join(show(k) for k in owners)}, which no package list installs; "
                                f"add {owners[0][0] + (':' + title if title != packages.native else '')} to its list")
        todo.extend((r, f"required by {module}") for r in requirements(path))
    if not problems:
        print(f"{title}: all {len(seen)} pkg-config modules resolve from listed packages")
    return problems


def cross_search_path(shim):
    text = open(os.path.join(ROOT, "cmake", f"{CROSS_TRIPLET}.cmake")).read()
    value = re.search(r"set\(ENV\{PKG_CONFIG_LIBDIR\}\s+(\S+)\)", text).group(1)
    return value.replace("$ENV{EARSIGHT_CROSS_PKG_CONFIG}", shim).split(":")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--native-list", default=os.path.join(ROOT, "scripts", "packages.txt"))
    parser.add_argument("--cross-list", default=os.path.join(ROOT, "scripts", f"cross-packages-{CROSS_ARCH}.txt"))
    args = parser.parse_args()

    packages = Packages()
    native_names = read_list(args.native_list)
    native_path = run(["pkg-config", "--variable", "pc_path", "pkg-config"]).strip().split(":")
    problems = check(packages.native, native_path, configure_modules(cross=False),
                     packages.closure(native_names), packages, native_path)

    shim = run([os.path.join(ROOT, "scripts", "cross-pkg-config-shim.sh"), CROSS_ARCH, CROSS_TRIPLET]).strip()
    # The shim's files are made from native ones, so the native list counts for them.
    problems += check(CROSS_ARCH, cross_search_path(shim), configure_modules(cross=True),
                      packages.closure(read_list(args.cross_list) + native_names), packages, native_path)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
