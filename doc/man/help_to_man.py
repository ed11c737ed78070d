#!/usr/bin/env python3
"""Writes sfxtool(1) from its template and what sfxtool says in --help.

  help_to_man.py --tool SFXTOOL --template sfxtool.1.in --output sfxtool.1
                 --stub-dir RELATIVE

The template is the page in roff with the parts that come from the program
left as lines of their own:

  @VERSION@   (anywhere in a line) what sfxtool --version prints
  @STUB_DIR@  (anywhere in a line) where an installation puts the stubs,
              relative to the programs (--stub-dir)
  @SYNOPSIS@  each command's usage line
  @OPTIONS@   the options every command takes, from sfxtool --help
  @COMMANDS@  each command: its description, usage, arguments, options,
              closing note and examples, from sfxtool COMMAND --help

Everything the options say is thus said once, in the program. A help
line this script cannot place ends it with an error, so that nothing
--help says is lost from the page.
"""

import argparse
import re
import subprocess
import sys

# CLI11 writes an entry's name in a column this wide, its description behind.
NAME_COLUMN = 30


def run(tool, *args):
    done = subprocess.run([tool, *args], stdout=subprocess.PIPE, check=True,
                          env={"LC_ALL": "C", "PATH": "/usr/bin:/bin"})
    return done.stdout.decode("utf-8")


class Help:
    """One --help text: description, usage, sections of entries, the note
    behind them and the examples at the end. An entry is [name,
    description]; an example a command line."""

    def __init__(self, text):
        self.description = []
        self.usage = None
        self.sections = []  # (title, [[name, description], ...])
        self.note = []
        self.examples = None
        entries = None
        for line in text.splitlines():
            if self.examples is not None:
                if line.startswith("  "):
                    self.examples.append(line.strip())
                elif line:
                    raise SystemExit("help_to_man: after the examples: "
                                     + line)
            elif line == "Examples:":
                self.examples = []
            elif self.usage is None:
                if line.startswith("Usage: "):
                    self.usage = line[len("Usage: "):]
                elif line:
                    self.description.append(line)
            elif not line:
                entries = None
            elif re.fullmatch(r"[A-Z][a-z]+:", line) and not self.note:
                entries = []
                self.sections.append((line[:-1], entries))
            elif entries is not None and line.startswith(" " * NAME_COLUMN):
                if not entries:
                    raise SystemExit("help_to_man: no entry before: " + line)
                entries[-1][1] = (entries[-1][1] + " " + line.strip()).strip()
            elif entries is not None and re.match(r"  \S", line):
                name, description = line, ""
                if (len(line) > NAME_COLUMN and line[NAME_COLUMN - 1] == " "
                        and line[NAME_COLUMN] != " "):
                    name, description = line[:NAME_COLUMN], line[NAME_COLUMN:]
                entries.append([name.strip(), description.strip()])
            elif entries is None and not line.startswith(" "):
                self.note.append(line)
            else:
                raise SystemExit("help_to_man: cannot place: " + line)
        if self.usage is None:
            raise SystemExit("help_to_man: no usage line")

    def section(self, title):
        for name, entries in self.sections:
            if name == title:
                return entries
        return []

    def example_lines(self):
        """The examples as roff, or nothing."""
        if not self.examples:
            return []
        return ([".PP", "Examples:", ".RS", ".EX"]
                + [text(e) for e in self.examples] + [".EE", ".RE"])


def text(words):
    """Words as roff text: backslashes kept, a dash that starts a word
    (an option, or "-" alone) made a minus."""
    words = words.replace("\\", "\\e")
    words = re.sub(r"(^|[\s(\"'])-", lambda m: m.group(1) + "\\-", words)
    words = re.sub(r"(?<=\\-)-", "\\-", words)
    return "\\&" + words if words.startswith((".", "'")) else words


def entry_name(name, positional):
    """An entry's name as --help gives it ("-o,--output FILE") in roff: the
    switches in bold, the value's name in italics. An argument ("PATH") is
    its name in italics."""
    words = name.split(" ")
    if positional:
        return "\\fI" + words[0] + "\\fR"
    head = ", ".join("\\fB" + text(s) + "\\fR" for s in words[0].split(","))
    rest = []
    for i, word in enumerate(words[1:]):
        m = re.fullmatch(r"([A-Z]+)(.*)", word)
        if i == 0 and m and word != "REQUIRED":
            rest.append("\\fI" + m.group(1) + "\\fR" + text(m.group(2)))
        else:
            rest.append(text(word))
    return " ".join([head] + rest)


def entries(entry_list, positional, skip=()):
    out = []
    for name, description in entry_list:
        if name.split(" ")[0] in skip:
            continue
        out += [".TP", entry_name(name, positional), text(description)]
    return out


def command(tool, listed):
    """A command as the list of commands names it ("list, l", its short name
    behind the comma)."""
    name = listed.split(",")[0]
    help = Help(run(tool, name, "--help"))
    out = [".SS " + text(listed), text(" ".join(help.description)) + ".",
           ".PP", ".B " + text(help.usage)]
    out += entries(help.section("Arguments"), True)
    out += entries(help.section("Options"), False, skip=("-h,--help",))
    if help.note:
        out += [".PP", text(" ".join(help.note))]
    out += help.example_lines()
    unknown = [t for t, _ in help.sections
               if t not in ("Arguments", "Options")]
    if unknown:
        raise SystemExit("help_to_man: sections not placed: %s" % unknown)
    return help.usage, out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--template", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--stub-dir", required=True)
    args = parser.parse_args()

    top = Help(run(args.tool, "--help"))
    version = run(args.tool, "--version").strip()
    synopsis, commands = [], []
    for name, _ in top.section("Commands"):
        usage, lines = command(args.tool, name)
        synopsis += [".B " + text(usage), ".br"]
        commands += lines
    parts = {
        "@SYNOPSIS@": synopsis[:-1],
        "@OPTIONS@": entries(top.section("Options"), False),
        "@COMMANDS@": commands,
    }

    with open(args.template, encoding="utf-8") as fh:
        template = fh.read().splitlines()
    page = []
    for line in template:
        if line in parts:
            page += parts.pop(line)
        else:
            page.append(line.replace("@VERSION@", version)
                        .replace("@STUB_DIR@", args.stub_dir))
    if parts:
        raise SystemExit("help_to_man: not in the template: %s" % list(parts))
    with open(args.output, "w", encoding="utf-8") as fh:
        fh.write("\n".join(page) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
