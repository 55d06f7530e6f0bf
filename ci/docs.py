"""docs.py <step> <argument>...: what README.md, BUILDING.md, HACKING.md, RELEASING.md and the man
page tell users, held against what the checks run and what the program does. Markdown is read by
markdown-it, the man page by mandoc (as HTML) and groff; docs.sh runs this with the project's
facts in the environment."""

import difflib
import html.parser
import os
import re
import subprocess
import sys
from pathlib import Path

from markdown_it import MarkdownIt

WORK = Path(os.environ["COUNTDOWN_WORK"])
found = False


def problem(text):
    global found
    print(f"FAILED: {text}", file=sys.stderr, flush=True)
    found = True


def fail(text):
    problem(text)
    sys.exit(1)


def done():
    sys.exit(1 if found else 0)


# A document as blocks of code, (info, its first line's number, lines), and of text, (line, text).
def markdown(path):
    code, text = [], []
    for token in MarkdownIt("commonmark").parse(Path(path).read_text()):
        if token.type in ("fence", "code_block"):
            info = token.info.split()[0] if token.info.strip() else ""
            first = token.map[0] + (2 if token.type == "fence" else 1)
            code.append((info, first, token.content.split("\n")[:-1]))
        elif token.type == "inline":
            words = (c.content if c.type in ("text", "code_inline") else "\n" if c.type.endswith("break") else ""
                     for c in token.children)
            text.append((token.map[0] + 1, "".join(words)))
    return code, text


class Page(html.parser.HTMLParser):
    """The man page as mandoc renders it: each section's lines, bold and italic marked <b> and <i>;
    its preformatted blocks (.EX); the title, date and source of its header and footer."""

    def __init__(self, path):
        super().__init__()
        rendered = subprocess.run(["mandoc", "-T", "html", "-O", "fragment", path], capture_output=True, text=True)
        if rendered.returncode:
            fail(f"mandoc cannot read {path}: {rendered.stderr}")
        self.path, self.sections, self.pre, self.fields = path, {}, [], {}
        self.into = self.field = self.section = None
        self.feed(rendered.stdout)
        self.close()
        for name, text in self.sections.items():
            # A blank at a bold or italic run's end counts as the text around it.
            lines = (re.sub(r"(<[bi]>) ", r" \1", re.sub(r" (</[bi]>)", r"\1 ", line)) for line in text.split("\n"))
            lines = (re.sub(r"</([bi])>( ?)<\1>", r"\2", line) for line in lines)
            self.sections[name] = [" ".join(line.split()) for line in lines if line.strip()]

    def handle_starttag(self, tag, attrs):
        kind = dict(attrs).get("class", "")
        if tag == "h1":
            self.into = "heading"
            self.heading = ""
        elif tag == "pre":
            self.into = "pre"
            self.pre.append((self.section, ""))
        elif tag == "td":
            self.field = kind
            self.fields[kind] = ""
        elif tag in ("b", "i") and self.into == "text":
            self.sections[self.section] += f"<{tag}>"
        elif tag in ("p", "br", "dt", "dd", "div") and self.into == "text":
            self.sections[self.section] += "\n"

    def handle_endtag(self, tag):
        if tag == "h1":
            self.section = " ".join(self.heading.split())
            self.sections[self.section] = ""
            self.into = "text"
        elif tag == "pre":
            self.into = "text"
        elif tag == "td":
            self.field = None
        elif tag in ("b", "i") and self.into == "text":
            self.sections[self.section] += f"</{tag}>"

    def handle_data(self, data):
        if self.field:
            self.fields[self.field] += data.strip()
        elif self.into == "heading":
            self.heading += data
        elif self.into == "pre":
            section, text = self.pre[-1]
            self.pre[-1] = (section, text + data)
        elif self.into == "text":
            self.sections[self.section] += re.sub(r"\s+", " ", data)

    def section_lines(self, name, plain=False):
        if name not in self.sections:
            fail(f"{self.path} has no {name} section")
        return [re.sub(r"</?[bi]>", "", line) for line in self.sections[name]] if plain else self.sections[name]


def is_page(path):
    return not str(path).endswith(".md")


def presets():
    listed = subprocess.run(["cmake", "--list-presets=all"], capture_output=True, text=True, check=True).stdout
    kind, names = None, set()
    for line in listed.splitlines():
        if m := re.fullmatch(r"Available ([a-z]+) presets:", line):
            kind = m[1]
        elif m := re.match(r'  "([^"]+)"', line):
            names.add((kind, m[1]))
    return names


def names_exist(where, command, known):
    """A command no check runs: every preset, option (-D<name>) and target it names exists."""
    kinds = {"cmake": "configure", "ctest": "test", "cpack": "package", "--build": "build", "--workflow": "workflow"}
    words, kind = command.split(), None
    for i, word in enumerate(words):
        kind = kinds.get(word, kind)
        value = words[i + 1] if i + 1 < len(words) else ""
        if m := re.fullmatch(r"(--preset|--target|-t|-D)(?:=?(.+))?", word):
            option, value = m[1], m[2] or value
            if option == "--preset" and (kind, value) not in known["presets"]:
                problem(f"{where}: no {kind} preset '{value}' (cmake --list-presets=all)")
            elif option in ("--target", "-t") and value not in known["targets"]:
                problem(f"{where}: no target '{value}' in the CI build")
            elif option == "-D" and (name := re.split("[:=]", value)[0]) not in known["options"]:
                problem(f"{where}: no option '{name}' in the CI build's cache")


def commands(buildsystem, run_list, not_run_list, *documents):
    """Every line of a ```sh block is run by a check, or listed as not run with why."""
    def registry(path):
        return dict(line.split("\t", 1) for line in Path(path).read_text().splitlines())
    run, not_run, seen = registry(run_list), registry(not_run_list), set()
    known = {"presets": presets(), **{name: set((Path(buildsystem) / name).read_text().split())
                                      for name in ("targets", "options")}}
    for document in documents:
        for info, first, lines in markdown(document)[0]:
            where = f"{document}:{first}"
            if info not in ("", "sh", "console"):
                problem(f"{where}: a ```{info} block, which no check reads: use ```sh for commands, "
                        "```console for a transcript")
            elif info == "" and any(line.startswith("$ ") for line in lines):
                problem(f"{where}: a command in a plain block, which no check runs: use ```console")
            elif info == "sh":
                for n, line in enumerate(lines):
                    command, where = re.sub(r"[ \t]+#[ \t].*$", "", line).rstrip(), f"{document}:{first + n}"
                    if not command:
                        continue
                    seen.add(command)
                    if command in run and command in not_run:
                        problem(f"{where}: {command} is run by {run[command]}, yet listed as not run")
                    elif command in run:
                        print(f"{where}: run by {run[command]}: {command}")
                    elif command in not_run:
                        print(f"{where}: not run, {not_run[command]}: {command}")
                        names_exist(where, command, known)
                    else:
                        problem(f"{where}: no check runs '{command}': add it to DOCUMENTS of the check that "
                                "runs it as written, or to countdown_not_run() in ci/docs.cmake with the reason")
    for command in not_run.keys() - seen:
        problem(f"listed as not run, but in no document: {command}")
    for command in run.keys() - seen:
        problem(f"{run[command]} runs '{command}', which no document gives in a ```sh block")
    done()


def shown(text):
    """Lines with a $ at each one's end, as a diff shows them."""
    return [line[:-1] + "$" if line.endswith("\n") else line
            for line in text.decode(errors="backslashreplace").splitlines(keepends=True)]


def transcripts(folder, path, *documents):
    """The commands of each transcript run in one shell, in <folder> (- for one of its own) with
    <path> (or -) first on PATH; what each writes, both streams as a terminal shows them, is the
    text under it, byte for byte: ```console blocks in Markdown, examples in a man page."""
    if folder == "-":
        folder = WORK / "run"
        folder.mkdir()
    if not Path(folder).is_dir():
        fail(f"no folder {folder} to run the transcripts in")
    env = dict(os.environ, PATH=os.environ["PATH"] if path == "-" else f"{Path(path).resolve()}:{os.environ['PATH']}")
    blocks = []
    for document in documents:
        if is_page(document):
            blocks += [(f"{document}, {section}", 0, text.split("\n")[:-1]) for section, text in Page(document).pre]
        else:
            blocks += [(document, first, lines) for info, first, lines in markdown(document)[0] if info == "console"]
    for number, (document, first, lines) in enumerate(blocks):
        runs = []  # where, command, what the transcript shows it write
        for n, line in enumerate(lines):
            where = f"{document}:{first + n}" if first else document
            if line.startswith("$ "):
                runs.append((where, line[2:], bytearray()))
            elif runs:
                runs[-1][2].extend(line.encode() + b"\n")
            else:
                problem(f"{where}: output with no command above it")
        if not runs:
            problem(f"{document}{f':{first}' if first else ''}: a transcript without a command")
        got = [WORK / f"got.{number}.{n}" for n in range(len(runs))]
        script = "".join(f"{{ {command}\n}} >'{out}' 2>&1\n" for (_, command, _), out in zip(runs, got))
        subprocess.run(["bash", "-c", script], cwd=folder, env=env, stdin=subprocess.DEVNULL)
        for (where, command, expected), out in zip(runs, got):
            written = out.read_bytes()
            if written == expected:
                print(f"{where}: $ {command}: as shown, {len(written)} bytes")
            else:
                diff = difflib.unified_diff(shown(expected), shown(written), lineterm="", n=2)
                problem(f"{where}: $ {command} writes other than the transcript shows (- shown, + written, "
                        "$ marks each line's end):\n" + "\n".join(list(diff)[2:]))
    print(f"{len(blocks)} transcripts in {' '.join(documents)}")
    done()


UNITS = ("zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen "
         "sixteen seventeen eighteen nineteen").split()
TENS = "twenty thirty forty fifty sixty seventy eighty ninety".split()
NUMBERS = {word: n for n, word in enumerate(UNITS)}
for t, ten in enumerate(TENS, start=2):
    NUMBERS[ten] = 10 * t
    NUMBERS.update({f"{ten}-{unit}": 10 * t + u for u, unit in enumerate(UNITS[1:10], start=1)})
# "44 bytes", "twelve lines", and as an adjective, "a 44-byte output".
FIGURE = re.compile(r"\b([0-9]+|" + "|".join(sorted(NUMBERS, key=len, reverse=True)) +
                    r")(?:\s+(line|byte)s|-(line|byte))\b", re.IGNORECASE)


def figures(*documents):
    """Every count of lines or bytes given in the text, in digits or words, is the output's."""
    output = Path(os.environ["COUNTDOWN_EXPECTED_OUTPUT"]).read_bytes()
    real = {"line": output.count(b"\n"), "byte": len(output)}
    for document in documents:
        if is_page(document):
            page = Page(document)
            texts = [(f"{document}, {name}", None, "\n".join(page.section_lines(name, plain=True)))
                     for name in page.sections]
        else:
            texts = [(document, first, text) for first, text in markdown(document)[1]]
        for document, first, text in texts:
            for m in FIGURE.finditer(text):
                figure, unit = m[1], (m[2] or m[3]).lower()
                given = int(figure) if figure.isdigit() else NUMBERS[figure.lower()]
                where = f"{document}:{first + text.count(chr(10), 0, m.start())}" if first else document
                if given == real[unit]:
                    print(f'{where}: "{m[0]}", as the output has')
                else:
                    problem(f'{where}: "{m[0]}", but the output has {real[unit]} {unit}s')
    done()


def version(page, number=os.environ["COUNTDOWN_VERSION"], date=os.environ["COUNTDOWN_VERSION_DATE"]):
    """The page's header and footer name the release: its version and date."""
    rendered = Page(page)
    fields = rendered.fields
    carries = (fields.get("head-ltitle"), fields.get("foot-date"), fields.get("foot-os"))
    if carries != ("COUNTDOWN(1)", date, f"countdown {number}"):
        fail(f"{page} does not carry version {number} of {date}: {', '.join(map(str, carries))}")
    text = " ".join([*fields.values(), *(" ".join(lines) for lines in rendered.sections.values())])
    if unfilled := re.findall(r"@[A-Za-z_]+@", text):
        fail(f"{page} has these not filled in: {' '.join(unfilled)}")
    print(f"{page}: version {number} of {date}")


def groff(page):
    # groff gives warnings without failing, so any it prints count.
    out = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, text=True)
    if out.returncode or out.stderr:
        fail(f"groff warns about {page}: {out.stderr}")
    print("groff: no warnings")


def mandoc(page):
    out = subprocess.run(["mandoc", "-T", "lint", page], capture_output=True, text=True)
    # Any warning but a date in the future: a release may be prepared before its day.
    warnings = [line for line in (out.stdout + out.stderr).splitlines()
                if ": WARNING: date in the future, using it anyway: TH " not in line]
    if warnings:
        fail(f"mandoc warns about {page}: " + "\n".join(warnings))
    print("mandoc: no warnings")


def exit_status(page):
    # Every number under EXIT STATUS, in a tag or in the text: the program exits with 0 or 1 only.
    statuses = re.findall(r"\b[0-9]+\b", " ".join(Page(page).section_lines("EXIT STATUS", plain=True)))
    if statuses != ["0", "1"]:
        fail(f"the EXIT STATUS of {page} gives the statuses {' '.join(statuses) or 'none'}, not 0 and 1")
    print("EXIT STATUS: 0 and 1")


def diagnostics(page):
    # The line's literal text in bold and only its placeholder in italic, in both forms.
    lines = Page(page).section_lines("DIAGNOSTICS")
    for form in ("<b>countdown: write error:</b> <i>reason</i>", "<b>countdown: write error</b>"):
        if form not in lines:
            fail(f"the DIAGNOSTICS of {page} do not render {form}")
    print("DIAGNOSTICS: both forms, the text in bold, the reason in italic")


def synopsis(page):
    lines = Page(page).section_lines("SYNOPSIS", plain=True)
    if lines != ["countdown"]:
        fail(f"the SYNOPSIS of {page} is not just countdown: {' / '.join(lines)}")
    print("SYNOPSIS: countdown")


STEPS = {f.__name__.replace("_", "-"): f for f in (commands, transcripts, figures, version,
                                                   groff, mandoc, exit_status, diagnostics, synopsis)}
if len(sys.argv) < 2 or sys.argv[1] not in STEPS:
    fail(f"no step {' '.join(sys.argv[1:2])}: the steps are {', '.join(STEPS)}")
STEPS[sys.argv[1]](*sys.argv[2:])
