#!/usr/bin/env python3
"""Fails on a project include that reaches a floor its file does not link.

    include_check.py ROOT

Reads the build's own CMake files under ROOT to learn which library (or program) every source file belongs to
and what each links: add_library / add_executable with their source lists (set, file(GLOB), list(FILTER) and
list(APPEND) are followed), target_link_libraries, and the calls of table functions such as
orr_engine_library(<name> <folder>... DEPS <libs>...) and orr_tests(<name> <folder>... LIBS <libs>...) — any
function defined in these files or in cmake/*.cmake whose cmake_parse_arguments takes DEPS or LIBS. Every
`#include "..."` in engine/, minigame/, platform/, tools/, testkit/ and demo/ must then name a header of the
file's own library or of one it links, directly or through others.

A header with a .cpp of the same name belongs to that file's library or program; one without belongs to the
libraries of its folder. A header-only test helper (in testkit/ or a tests/ folder, with no .cpp of its own)
is nobody's: its own includes are checked on behalf of each file that includes it. bench/ and fuzz/ link the
tops of every program: their files are read only as includers.

Two rules hold whatever the CMake files link: platform/ includes nothing of the programs (its tests may use
testkit/), and the mini-game (minigame/) includes nothing of the engine, the tools or the demo.

Prints every offending include as `file:line: ...` and exits 1; exits 0 when there is none.
"""

import os
import re
import sys
from fnmatch import fnmatchcase

CHECKED = ("engine", "minigame", "platform", "tools", "testkit", "demo")
INCLUDERS_ONLY = ("bench", "fuzz")
SOURCE_EXT = (".cpp", ".h", ".inc")
# Folders a folder's files may never include, whatever its CMake files link.
FORBIDDEN = {
    "platform/": ("engine/", "minigame/", "tools/", "testkit/", "demo/"),
    "minigame/": ("engine/", "tools/", "demo/"),
}
# platform/'s tests use the fixture builders of testkit/ as every other test does.
# The mini-game's tests play on the demo folder that demo/quillrun writes.
FORBIDDEN_EXCEPT_TESTS = {"platform/": ("testkit/",), "minigame/": ("demo/quillrun/",)}

# Self-contained headers (no project include, no .cpp) that several programs share on purpose: any file may
# include them.
SHARED = {
    "engine/script/text/glyphmap.h": "the font files' glyph map, which the font creator writes",
    "platform/host/qt_chinese.h": "Qt's own Chinese texts, which the tools load as the engine's host does",
    "minigame/framework/archive_key.h": "the mini-game's archive key, which testkit's archive writer uses",
}
# Crossings the tree has today, by (target of the including file, target of the header), each with why it
# stands; they go when the files move to a library that links what they use. The checker says when one is no
# longer seen.
KNOWN = {
    ("testkit_draw", "engine_blit8_16"): "the 8/16-bit reference drawers use those blitters' records",
}

MAIN_RE = re.compile(r"/([^/]*_)?main\.cpp$")
INCLUDE_RE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)
IDENT_RE = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
VAR_RE = re.compile(r"\$\{([A-Za-z0-9_]+)\}")


# --- Reading CMake -----------------------------------------------------------------------------------------


def cmake_commands(text):
    """Yields (name, [arguments]) for every command in a CMake file; quoted arguments keep their text."""
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "#":
            if text.startswith("#[[", i):
                end = text.find("]]", i)
                i = n if end < 0 else end + 2
            else:
                end = text.find("\n", i)
                i = n if end < 0 else end + 1
            continue
        m = IDENT_RE.match(text, i)
        if not m:
            i += 1
            continue
        name = m.group(0)
        j = m.end()
        while j < n and text[j] in " \t":
            j += 1
        if j >= n or text[j] != "(":
            i = j
            continue
        args, i = _cmake_arguments(text, j + 1)
        yield name.lower(), args


def _cmake_arguments(text, i):
    args, cur, depth, n = [], [], 0, len(text)
    quoted = False

    def flush():
        nonlocal quoted
        if cur or quoted:
            args.append("".join(cur))
        cur.clear()
        quoted = False

    while i < n:
        c = text[i]
        if c == '"':
            quoted = True
            j = i + 1
            while j < n and text[j] != '"':
                if text[j] == "\\" and j + 1 < n:
                    cur.append(text[j : j + 2])
                    j += 2
                    continue
                cur.append(text[j])
                j += 1
            i = j + 1
            continue
        if c == "#" and not cur:
            end = text.find("\n", i)
            i = n if end < 0 else end + 1
            continue
        if c in " \t\r\n":
            flush()
        elif c == "(":
            depth += 1
            cur.append(c)
        elif c == ")":
            if depth == 0:
                flush()
                return args, i + 1
            depth -= 1
            cur.append(c)
        else:
            cur.append(c)
        i += 1
    flush()
    return args, i


class Target:
    def __init__(self, name):
        self.name = name
        self.files = set()
        self.links = set()
        self.library = False


class Project:
    """The libraries and programs of the tree, from its CMake files."""

    def __init__(self, root):
        self.root = os.path.abspath(root)
        self.targets = {}
        # function name -> (keyword naming what it links, whether it makes a library)
        self.table_functions = {}
        # function name -> every keyword it takes (options and lists)
        self.table_words = {}
        files = []
        cmake_dir = os.path.join(self.root, "cmake")
        if os.path.isdir(cmake_dir):
            names = sorted(f for f in os.listdir(cmake_dir) if f.endswith(".cmake"))
            files += [os.path.join(cmake_dir, f) for f in names]
        for top in CHECKED:
            for dirpath, dirnames, filenames in os.walk(os.path.join(self.root, top)):
                dirnames.sort()
                if "CMakeLists.txt" in filenames:
                    files.append(os.path.join(dirpath, "CMakeLists.txt"))
        parsed = []
        for path in files:
            with open(path, encoding="utf-8") as f:
                parsed.append((path, list(cmake_commands(f.read()))))
        for path, commands in parsed:
            self._find_table_functions(commands)
        for path, commands in parsed:
            if path.endswith("CMakeLists.txt"):
                self._run(os.path.dirname(path), commands)

    def target(self, name):
        if name not in self.targets:
            self.targets[name] = Target(name)
        return self.targets[name]

    def _find_table_functions(self, commands):
        current, keyword, library, param = None, None, False, None
        for name, args in commands:
            if name == "function" and args:
                current, keyword, library = args[0], None, False
                param = "${" + args[1] + "}" if len(args) > 1 else None
            elif name == "endfunction":
                if current and keyword:
                    self.table_functions[current] = (keyword, library)
                current = None
            elif name == "cmake_parse_arguments" and current and len(args) >= 4:
                multi = args[3].split(";")
                keyword = next((k for k in ("DEPS", "LIBS") if k in multi), keyword)
                words = set(args[1].split(";")) | set(args[2].split(";")) | set(multi)
                self.table_words[current] = words - {""}
            elif name == "add_library" and current and args and args[0] == param:
                library = True

    def _run(self, folder, commands):
        env = {"CMAKE_CURRENT_SOURCE_DIR": folder, "PROJECT_SOURCE_DIR": self.root}
        env["CMAKE_SOURCE_DIR"] = self.root
        self._block(folder, env, commands)

    def _block(self, folder, env, commands):
        i = 0
        while i < len(commands):
            name, args = commands[i]
            if name in ("function", "macro"):
                i = _matching_end(commands, i, name, "end" + name) + 1
                continue
            if name == "foreach":
                end = _matching_end(commands, i, "foreach", "endforeach")
                body = commands[i + 1 : end]
                if args[1:2] == ["IN"]:
                    items, mode = [], None
                    for a in args[2:]:
                        if a in ("LISTS", "ITEMS"):
                            mode = a
                        elif mode == "LISTS":
                            items += [x for x in env.get(a, "").split(";") if x]
                        else:
                            items += self._expand(env, [a])
                else:
                    items = self._expand(env, args[1:])
                for item in items:
                    env[args[0]] = item
                    self._block(folder, env, body)
                i = end + 1
                continue
            # Every branch of an if() counts: a target built only on some machines is still a target.
            self._command(folder, env, name, self._expand(env, args))
            i += 1

    def _expand(self, env, args):
        out = []
        for a in args:
            value = a
            for _ in range(8):
                new = VAR_RE.sub(lambda m: env.get(m.group(1), ""), value)
                if new == value:
                    break
                value = new
            out.extend(x for x in value.split(";") if x != "")
        return out

    def _sources(self, folder, items):
        out = set()
        for item in items:
            if item.startswith("$<") or item.isupper():
                continue
            path = item if os.path.isabs(item) else os.path.join(folder, item)
            out.add(os.path.normpath(path))
        return out

    def _command(self, folder, env, name, args):
        if name == "set" and args:
            env[args[0]] = ";".join(a for a in args[1:] if a not in ("CACHE", "PARENT_SCOPE"))
        elif name == "file" and len(args) >= 3 and args[0] in ("GLOB", "GLOB_RECURSE"):
            patterns = [a for a in args[2:] if a not in ("CONFIGURE_DEPENDS", "LIST_DIRECTORIES")]
            env[args[1]] = ";".join(_glob(folder, patterns, args[0] == "GLOB_RECURSE"))
        elif name == "list" and len(args) >= 2:
            items = [x for x in env.get(args[1], "").split(";") if x]
            if args[0] == "APPEND":
                items += args[2:]
            elif args[0] == "FILTER" and len(args) >= 5 and args[3] == "REGEX":
                rx = re.compile(args[4].replace("\\\\", "\\"))
                keep = args[2] == "INCLUDE"
                items = [x for x in items if bool(rx.search(x)) == keep]
            env[args[1]] = ";".join(items)
        elif name in ("add_library", "add_executable") and args:
            if "ALIAS" in args or "IMPORTED" in args:
                return
            t = self.target(args[0])
            t.files |= self._sources(folder, args[1:])
            t.library = t.library or name == "add_library"
        elif name == "target_link_libraries" and args:
            t = self.target(args[0])
            t.links |= {a for a in args[1:] if not a.isupper() and "$<" not in a and "::" not in a}
        elif name == "target_sources" and args:
            self.target(args[0]).files |= self._sources(folder, args[1:])
        elif name in self.table_functions and args:
            keyword, library = self.table_functions[name]
            t = self.target(args[0])
            t.library = t.library or library
            # The folders come first, then the keywords, each list running to the next keyword.
            words = self.table_words.get(name, {keyword})
            lists = {"": []}
            current = ""
            for a in args[1:]:
                if a in words:
                    current = a
                    lists.setdefault(a, [])
                else:
                    lists.setdefault(current, []).append(a)
            files = set()
            for d in lists[""]:
                found = _glob(folder, [d + "/*.cpp"], False)
                # A library never takes a program's main (main.cpp or <program>_main.cpp).
                if library:
                    found = [f for f in found if not MAIN_RE.search(f)]
                files |= set(os.path.normpath(f) for f in found)
            files |= self._sources(folder, lists.get("SOURCES", []))
            files -= self._sources(folder, lists.get("EXCLUDE", []))
            t.files |= files
            t.links |= {a for a in lists.get(keyword, []) if "$<" not in a and "::" not in a}

    def reach(self):
        """Every target with the set of targets it may use: itself and all it links, directly or not."""
        out = {}
        for name in self.targets:
            seen, todo = {name}, [name]
            while todo:
                for dep in self.targets[todo.pop()].links:
                    if dep in self.targets and dep not in seen:
                        seen.add(dep)
                        todo.append(dep)
            out[name] = seen
        return out


def _matching_end(commands, i, opener, closer):
    depth = 0
    for j in range(i, len(commands)):
        if commands[j][0] == opener:
            depth += 1
        elif commands[j][0] == closer:
            depth -= 1
            if depth == 0:
                return j
    return len(commands) - 1


def _glob(folder, patterns, recurse):
    out = []
    for p in patterns:
        p = p if os.path.isabs(p) else os.path.join(folder, p)
        base, pat = os.path.split(os.path.normpath(p))
        if not os.path.isdir(base):
            continue
        if recurse:
            for dirpath, _, filenames in os.walk(base):
                out += [os.path.join(dirpath, f) for f in sorted(filenames) if fnmatchcase(f, pat)]
        else:
            out += [os.path.join(base, f) for f in sorted(os.listdir(base)) if fnmatchcase(f, pat)]
    return out


# --- Checking the includes ---------------------------------------------------------------------------------


def source_files(root, tops):
    for top in tops:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for f in sorted(filenames):
                if f.endswith(SOURCE_EXT):
                    yield os.path.join(dirpath, f)


def read_includes(path, root, known):
    """(line, included path) for every #include "..." that names a file of the tree (one of known)."""
    out = []
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    if "#" not in text:
        return out
    for m in INCLUDE_RE.finditer(text):
        name = m.group(1)
        for base in (os.path.dirname(path), root):
            candidate = os.path.normpath(os.path.join(base, name))
            if candidate in known:
                out.append((text.count("\n", 0, m.start()) + 1, candidate))
                break
    return out


def forbidden(includer, header):
    """The folder whose fixed rule an include breaks, or None."""
    for folder, banned in FORBIDDEN.items():
        if includer.startswith(folder) and header.startswith(banned):
            if "/tests/" in includer and header.startswith(FORBIDDEN_EXCEPT_TESTS.get(folder, ())):
                continue
            return folder
    return None


def check(root):
    """The offending includes of the tree at root as printable lines, the known crossings no longer seen, and
    the number of files and includes read."""
    root = os.path.abspath(root)
    project = Project(root)
    reach = project.reach()

    def rel(p):
        return p[len(root) + 1 :] if p.startswith(root + os.sep) else os.path.relpath(p, root)

    built_in = {}  # file -> targets whose sources name it
    folder_libraries = {}  # folder -> libraries with a source in it
    for t in project.targets.values():
        for f in t.files:
            built_in.setdefault(f, set()).add(t.name)
            if t.library:
                folder_libraries.setdefault(os.path.dirname(f), set()).add(t.name)

    def providers(header):
        """The targets a header belongs to: its own or its .cpp's, else its folder's libraries; none for a
        header-only test helper."""
        if header in built_in:
            return built_in[header]
        stem = os.path.splitext(header)[0] + ".cpp"
        if stem in built_in:
            return built_in[stem]
        r = rel(header)
        if r.startswith("testkit/") or "/tests/" in r or "/xtests/" in r:
            return set()
        return folder_libraries.get(os.path.dirname(header), set())

    files = list(source_files(root, CHECKED))
    top_files = list(source_files(root, INCLUDERS_ONLY))
    known = set(files) | set(top_files)
    includes = {f: read_includes(f, root, known) for f in files + top_files}

    # Whose links a file's includes are held to, as (target, file that brings it in): a file of a target its
    # own; a header nobody builds those of every file that includes it; bench/ and fuzz/ none (None).
    owners = {f: {(t, f) for t in providers(f)} for f in files}
    for f in top_files:
        owners[f] = {(None, f)}
    loose = {f for f in files if not owners[f]}
    changed = True
    while changed:
        changed = False
        for f, incs in includes.items():
            for _, h in incs:
                if h in loose and not owners[f] <= owners[h]:
                    owners[h] |= owners[f]
                    changed = True

    problems, seen_known = [], set()
    for f in files:
        rf = rel(f)
        for number, h in includes[f]:
            rh = rel(h)
            if forbidden(rf, rh):
                top = rh.split("/")[0]
                problems.append(f"{rf}:{number}: includes {rh}: {forbidden(rf, rh)} never includes {top}/")
                continue
            if rh in SHARED:
                continue
            given = providers(h)
            if not given:
                continue
            for t, via in sorted(owners[f], key=lambda o: (o[0] or "", o[1])):
                if t is None or t not in reach or given & reach[t]:
                    continue
                known = [k for k in KNOWN if k[0] == t and k[1] in given]
                if known:
                    seen_known.update(known)
                    continue
                brought = "" if via == f else f" (included from {rel(via)})"
                of = ", ".join(sorted(given))
                problems.append(f"{rf}:{number}: includes {rh} of {of}, which {t}{brought} does not link")
    for name in SHARED:
        path = os.path.join(root, name)
        if path in known and read_includes(path, root, known):
            problems.append(f"{name}: shared by several programs, so it includes no other project header")
    stale = sorted(set(KNOWN) - seen_known)
    return problems, stale, len(files) + len(top_files), sum(len(v) for v in includes.values())


def main(argv):
    if len(argv) != 2:
        print("usage: include_check.py ROOT", file=sys.stderr)
        return 2
    problems, stale, nfiles, nincludes = check(argv[1])
    for p in problems:
        print(p)
    for a, b in stale:
        print(f"note: {a} no longer includes headers of {b}: its entry in KNOWN can go")
    if problems:
        print(f"{len(problems)} include(s) reach a floor their file does not link", file=sys.stderr)
        return 1
    print(f"{nincludes} includes in {nfiles} files stay within what their files link")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
