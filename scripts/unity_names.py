#!/usr/bin/python3
"""File-local names of the unity batches (see "Tests" in docs/DEVELOPING.md).

The files of a library or test program are compiled in batches of a few
files; which files share a batch depends on their position in the folder, so
adding or removing one file moves others into new batches. This check takes
the names every file defines for itself (in an anonymous namespace or as a
`static` at namespace scope) and fails

  - when two files of one program or library define the same such name: some
    day they share a batch and the build breaks ("redefinition", "ambiguous");
  - when a file uses such a name of another file of its program that it does
    not define itself: it compiles only while that file sits before it in its
    batch.

Files compiled on their own (TARVEX_UNITY_SKIP, TARVEX_UNITY_LIB_SKIP) are
left out. Usage: scripts/unity_names.py [source root]; exit status 1 on a
finding, with what to rename.
"""

import os
import re
import sys
from collections import defaultdict

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))

KEYWORDS = {
    "alignas", "alignof", "auto", "bool", "break", "case", "catch", "char", "class", "const", "constexpr",
    "consteval", "constinit", "continue", "decltype", "default", "delete", "do", "double", "else", "enum",
    "explicit", "extern", "false", "float", "for", "friend", "if", "inline", "int", "long", "mutable",
    "namespace", "new", "noexcept", "nullptr", "operator", "private", "protected", "public", "return", "short",
    "signed", "sizeof", "static", "static_assert", "struct", "switch", "template", "this", "throw", "true", "try",
    "typedef", "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "while", "main",
}


def strip(text):
    """The text without comments, string and character literals (same lines)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = ")" + m.group(1) + '"'
            j = text.find(end, i + m.end())
            j = n if j < 0 else j + len(end)
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():   # digit separator 1'000
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


DECL_TYPE = re.compile(r"^(?:template\s*<[^;{]*>\s*)?(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+(\w+)\s*(?:final\s*)?[:{]")
DECL_USING = re.compile(r"^using\s+(\w+)\s*=")
DECL_FUNC_OR_VAR = re.compile(
    r"^(?:template\s*<[^;{]*>\s*)?(?:\[\[[^\]]*\]\]\s*)?(?:(?:static|inline|constexpr|const|thread_local|extern)\s+)*"
    r"[\w:<>,\s\*&]*?[\w>\*&\]]\s+[\*&]*(\w+)\s*(\(|=|\{|\[|;)")


def statements(body):
    """The top-level statements of a namespace body: text between ; or a
    closing brace at depth 0, with nested braces kept whole."""
    depth = 0
    start = 0
    for i, c in enumerate(body):
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                # A function or class body ends a statement unless an
                # initialiser or a declarator follows (";" closes it then).
                rest = body[i + 1:].lstrip()
                if not rest.startswith(";") and not rest.startswith(",") and not rest.startswith(")"):
                    yield body[start:i + 1]
                    start = i + 1
        elif c == ";" and depth == 0:
            yield body[start:i + 1]
            start = i + 1
    if body[start:].strip():
        yield body[start:]


def declared_name(stmt):
    s = " ".join(stmt.split())
    if not s or s.startswith("#"):
        return None
    s = re.sub(r"^(?:#[^\n]*\s)+", "", s)
    for rx in (DECL_TYPE, DECL_USING):
        m = rx.match(s)
        if m:
            return m.group(1)
    if s.startswith(("namespace", "using namespace", "using ", "static_assert", "TEST", "extern \"C\"")):
        return None
    m = DECL_FUNC_OR_VAR.match(s)
    if m and m.group(1) not in KEYWORDS and not m.group(1).startswith("operator"):
        return m.group(1)
    return None


def split_preprocessor(text):
    return "\n".join(l if not l.lstrip().startswith("#") else "" for l in text.split("\n"))


def file_local_names(path):
    """Names defined for the file alone: the top-level declarations inside an
    anonymous namespace (any depth of named namespaces around it) and the
    `static` ones at namespace scope."""
    text = split_preprocessor(strip(open(path, encoding="utf-8", errors="replace").read()))
    names = set()

    def scan(body, anonymous):
        for stmt in statements(body):
            st = stmt.strip()
            m = re.match(r"^(?:inline\s+)?namespace\s*([\w:]*)\s*\{", st)
            if m:
                inner = st[st.index("{") + 1:st.rindex("}")]
                scan(inner, anonymous or m.group(1) == "")
                continue
            if re.match(r'^extern\s+"C"', st):
                continue
            name = declared_name(st)
            if not name:
                continue
            if anonymous or re.match(r"^(?:template\s*<[^;{]*>\s*)?(?:inline\s+|constexpr\s+)*static\s", st):
                names.add(name)

    scan(text, False)
    return names, text


def tokens_used(text):
    """Identifiers used as free names (not after . -> or ::)."""
    used = set()
    for m in re.finditer(r"(?<![\w.:>])(?<!->)(?<!::)([A-Za-z_]\w*)", text):
        used.add(m.group(1))
    return used


NOT_TYPES = {"return", "case", "else", "throw", "delete", "new", "co_return", "co_yield", "goto", "sizeof", "do"}


def declares(text, name):
    """Whether the text declares `name` itself in any scope (a variable, a
    parameter, a member, a local function or type): `Type name`,
    `Type* name`, `Type& name`, `class name`, `using name`, followed by what
    may follow a declarator."""
    after = r"\s*(?:[=;,(){}\[\]:]|$)"
    for m in re.finditer(r"([A-Za-z_]\w*|>)([\*&]*)\s+" + re.escape(name) + r"\b" + after, text, re.M):
        if m.group(1) not in NOT_TYPES:
            return True
    return False


HEADER_WORDS = {}


def header_words(path, depth=2):
    """The identifiers of the project headers `path` includes (and those
    they include, `depth` levels): a name found there may be meant rather
    than a neighbour's helper."""
    words = set()
    raw = open(path, encoding="utf-8", errors="replace").read()
    for inc in re.findall(r'^\s*#\s*include\s+"([^"]+)"', raw, re.M):
        for base in (os.path.dirname(path), ROOT, os.path.join(ROOT, "tests"), os.path.join(ROOT, "tests", "desktop")):
            h = os.path.normpath(os.path.join(base, inc))
            if os.path.isfile(h):
                if h not in HEADER_WORDS:
                    HEADER_WORDS[h] = set(re.findall(r"[A-Za-z_]\w*", strip(open(h, errors="replace").read())))
                words |= HEADER_WORDS[h]
                if depth > 1:
                    words |= header_words(h, depth - 1)
                break
    return words


def cmake_list(text, var):
    m = re.search(r"set\(\s*" + var + r"\b(.*?)\)", text, re.S)
    if not m:
        return []
    return [w for w in re.sub(r"#[^\n]*", "", m.group(1)).split() if w]


def programs():
    """(name, [files]) of every test program and library compiled in batches."""
    progs = []
    top = open(os.path.join(ROOT, "CMakeLists.txt")).read()
    lib_skip = {os.path.join(ROOT, p) for p in cmake_list(top, "TARVEX_UNITY_LIB_SKIP")}
    tests_cmake = open(os.path.join(ROOT, "tests", "CMakeLists.txt")).read()
    test_skip = {os.path.join(ROOT, "tests", p) for p in cmake_list(tests_cmake, "TARVEX_UNITY_SKIP")}

    # Libraries: every folder whose CMakeLists.txt calls tarvex_add_library,
    # with its sub-folders except those with a CMakeLists.txt of their own.
    lib_dirs = []
    for d, subdirs, files in os.walk(ROOT):
        subdirs[:] = [s for s in subdirs if not s.startswith(".") and not s.startswith("build") and s != "tests"]
        if "CMakeLists.txt" in files and "tarvex_add_library(" in open(os.path.join(d, "CMakeLists.txt")).read():
            lib_dirs.append(d)
    for d in lib_dirs:
        srcs = []
        for sd, subdirs, files in os.walk(d):
            if sd != d and "CMakeLists.txt" in files:
                subdirs[:] = []
                continue
            srcs += [os.path.join(sd, f) for f in files if f.endswith(".cpp")]
        progs.append((os.path.relpath(d, ROOT) + " (library)", sorted(set(srcs) - lib_skip)))

    # Test programs: tests/<name>/*.cpp, plus sources added with target_sources.
    extra = defaultdict(list)
    for m in re.finditer(r"target_sources\(\s*(\w+)_tests\s+PRIVATE\s+([^)]*)\)", tests_cmake):
        for w in m.group(2).split():
            w = w.replace("${CMAKE_CURRENT_SOURCE_DIR}", os.path.join(ROOT, "tests"))
            if w.endswith(".cpp") and os.path.isabs(w):
                extra[m.group(1)].append(w)
    tdir = os.path.join(ROOT, "tests")
    for name in sorted(os.listdir(tdir)):
        d = os.path.join(tdir, name)
        if not os.path.isdir(d) or name in ("support", "data", "fuzz", "plugin"):
            continue
        srcs = [os.path.join(d, f) for f in os.listdir(d) if f.endswith(".cpp")]
        if srcs:
            progs.append(("tests/" + name + " (" + name + "_tests)", sorted((set(srcs) | set(extra[name])) - test_skip)))
    return progs


def main():
    findings = []
    cache = {}
    for prog, files in programs():
        local = {}
        for f in files:
            if f not in cache:
                cache[f] = file_local_names(f)
            local[f] = cache[f][0]
        owners = defaultdict(list)
        for f in files:
            for n in local[f]:
                owners[n].append(f)
        for n, fs in sorted(owners.items()):
            if len(fs) > 1:
                rel = [os.path.relpath(f, ROOT) for f in fs]
                findings.append(
                    f"{prog}: the file-local name '{n}' is defined in {len(fs)} files: {', '.join(rel)}.\n"
                    f"  Rename it in all but one (e.g. '{n}' -> a name that says what it is for in that file),\n"
                    f"  or use a shared one (foundation/units.h for degree and unit constants, tests/support/ for helpers).")
        for f in files:
            used = tokens_used(cache[f][1])
            for n in sorted(used - local[f] - header_words(f)):
                if n in owners and len(owners[n]) == 1 and not declares(cache[f][1], n):
                    other = os.path.relpath(owners[n][0], ROOT)
                    findings.append(
                        f"{prog}: {os.path.relpath(f, ROOT)} uses '{n}', a file-local name of {other}: it compiles only\n"
                        f"  while that file shares its batch. Define it in {os.path.relpath(f, ROOT)} under a name of its own,\n"
                        f"  or move it to a header both include.")
    for line in findings:
        print(line, file=sys.stderr)
    if findings:
        print(f"{len(findings)} file-local name finding(s); see \"Tests\" in docs/DEVELOPING.md.", file=sys.stderr)
        return 1
    print(f"File-local names: no clash in {len(programs())} libraries and test programs.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
