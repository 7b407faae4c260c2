#!/usr/bin/env python3
"""Writes earsight's manual page from what the built program prints for
--help, for each command's --help, and from a file of the sections --help
has not (files, environment, exit status), so the page and --help cannot
drift apart.

make-manpage.py PROGRAM EXTRA.roff OUT.1
"""
import re
import subprocess
import sys

ROFF_CHARS = {"\\": r"\e", "-": r"\-", "'": r"\(aq", "`": r"\(ga", "~": r"\(ti", "^": r"\(ha"}


def escape(text):
    text = "".join(ROFF_CHARS.get(c, c) for c in text)
    return "\\&" + text if text.startswith(".") else text


def help_of(program, *command):
    return subprocess.run([program, *command, "--help"], check=True, capture_output=True,
                          text=True).stdout


def runs(text):
    """The help text as (kind, lines) runs: "prose" (unindented lines, one
    paragraph), "table" (indented lines, kept as they are), "heading" (an
    unindented line ending in ':' before a table) and "usage"."""
    out = []
    for paragraph in re.split(r"\n\s*\n", text.strip("\n")):
        lines = paragraph.split("\n")
        for i, line in enumerate(lines):
            if line.startswith("Usage:") or (out and out[-1][0] == "usage" and line.startswith(" ") and i > 0):
                kind = "usage"
            elif line.startswith(" "):
                kind = "table"
            elif line.endswith(":") and i + 1 < len(lines) and lines[i + 1].startswith(" "):
                kind = "heading"
            else:
                kind = "prose"
            if out and out[-1][0] == kind and kind != "heading" and i > 0:
                out[-1][1].append(line)
            else:
                out.append((kind, [line]))
    return out


def render(kind, lines, heading_macro):
    if kind == "heading":
        title = lines[0].rstrip(":")
        return [f'.SH "{escape(title.upper())}"'] if heading_macro == ".SH" else [".PP", ".B " + escape(lines[0])]
    if kind == "usage":
        # One filled line per form of the command; its continuation lines join it.
        body = [".PP"]
        for n, line in enumerate(lines):
            if n and line.strip().startswith("earsight"):
                body.append(".br")
            body.append(escape(line.strip()))
        return body
    if kind == "table":
        indent = min(len(l) - len(l.lstrip(" ")) for l in lines)
        return [".PP", ".nf"] + [escape(l[indent:]) for l in lines] + [".fi"]
    return [".PP"] + [escape(l) for l in lines]


def commands_pages(program, names):
    page = []
    for name in names:
        page.append(f'.SS "earsight {escape(name)}"')
        for kind, lines in runs(help_of(program, name)):
            page += render(kind, lines, ".B")
    return page


def main():
    program, extra, out = sys.argv[1:4]
    version = subprocess.run([program, "--version"], check=True, capture_output=True, text=True).stdout.split()[-1]
    main_runs = runs(help_of(program))
    description = next(lines for kind, lines in main_runs if kind == "prose")
    summary = " ".join(description).split(". ")[0].rstrip(".")
    summary = summary[0].lower() + summary[1:]

    page = [f'.TH EARSIGHT 1 "" "earsight {version}" "User Commands"', ".nh", ".ad l",
            ".SH NAME", "earsight \\- " + escape(summary), ".SH SYNOPSIS"]
    described = False
    section = ""
    commands = []  # their pages go at the end of the commands' section
    for kind, lines in main_runs:
        if kind == "heading":
            page += commands_pages(program, commands)
            commands = []
            section = lines[0]
        if kind == "prose" and not described:
            page.append(".SH DESCRIPTION")
            described = True
        page += render(kind, lines, ".SH")
        if kind == "table" and section == "Commands:":
            commands += [line.split()[0] for line in lines]
    page += commands_pages(program, commands)
    with open(extra, encoding="utf-8") as f:
        page.append(f.read().rstrip("\n"))
    text = "\n".join(page) + "\n"
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
