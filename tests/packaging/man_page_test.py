#!/usr/bin/env python3
"""The manual page, as man shows it, holds every line that the program's
--help and each command's --help print, and the sections --help lacks.

man_page_test.py PROGRAM PAGE.1
"""
import os
import re
import subprocess
import sys
import unittest

PROGRAM, PAGE = sys.argv[1], sys.argv[2]
COMMANDS = {"analyse", "cameras", "tone", "run"}


def words(text):
    return " ".join(text.split())


def help_of(*command):
    return subprocess.run([PROGRAM, *command, "--help"], check=True, capture_output=True, text=True).stdout


def shown_page():
    # Wide lines, so that only filled prose is wrapped; no hyphens, no bold.
    env = dict(os.environ, MANWIDTH="200", MAN_KEEP_FORMATTING="", LC_ALL="C.UTF-8")
    shown = subprocess.run(["man", "--no-hyphenation", "-l", PAGE], check=True, capture_output=True,
                           text=True, env=env).stdout
    return re.sub(r".\x08", "", shown)


class ManPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = words(shown_page())
        main_help = help_of()
        listed = main_help.split("\nCommands:\n", 1)[1].split("\n\n", 1)[0]
        cls.commands = [m.group(1) for m in re.finditer(r"^  (\S+)  ", listed, re.M)]
        cls.helps = {"": main_help, **{name: help_of(name) for name in cls.commands}}

    def test_every_command_is_listed(self):
        self.assertTrue(COMMANDS <= set(self.commands), self.commands)

    def test_every_line_of_every_help_is_on_the_page(self):
        for command, text in self.helps.items():
            lines = [line for line in text.splitlines() if line.strip()]
            self.assertGreater(len(lines), 1, command)
            for line in lines:
                # The program's own headings are the page's section titles.
                if not command and re.fullmatch(r"\w[^:]*:", line):
                    line = line[:-1].upper()
                with self.subTest(command=command or "earsight", line=line):
                    self.assertTrue(words(line) in self.page, f"not on the page: {line!r}")

    def test_each_command_has_its_own_part(self):
        for command in self.commands:
            with self.subTest(command=command):
                part = f"earsight {command} Usage: earsight {command}"
                self.assertTrue(part in self.page, part)

    def test_the_sections_help_lacks_are_there(self):
        for heading in ["NAME earsight - ", "SYNOPSIS", "FILES", "ENVIRONMENT EARSIGHT_SNAPSHOT_DIR", "EXIT STATUS"]:
            self.assertTrue(heading in self.page, heading)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
