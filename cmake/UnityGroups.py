#!/usr/bin/env python3
"""Unity groups: which source files of a target CMake compiles together in one translation unit.

Usage: UnityGroups.py OUTPUT SIZE SOURCE... [--check STAMP]
  writes "file;group" lines to OUTPUT, one per grouped file; with --check it only compares, and on a
  difference writes STAMP (which makes CMake configure again) and fails.

A target's files are grouped in path order (a group may span folders), at most SIZE to a group. A file
joins a group only when none of its file-local names (anonymous namespace, `static` at namespace scope,
macros it defines) is also file-local in a file of that group: in one translation unit two such
definitions would be a redefinition, or worse, two overloads where a call silently picks the other file's
function. A name collision starts a new group instead, as does a file-local name that a project header
included only by another member declares, or a file-scope using-directive that an earlier member lacks (a
directive reaches the members after it, so each member must have all of the earlier ones'). The scan is
deliberately rough and errs towards more groups: it reads declarations, not meanings.
"""
import os
import re
import sys

TOKEN = re.compile(r"[A-Za-z_]\w*|::|->|\S")
KEYWORDS = {"struct", "class", "enum", "union"}
SKIPPED = {"const", "constexpr", "inline", "static", "extern", "volatile", "mutable", "thread_local",
           "typename", "unsigned", "signed", "consteval", "constinit", "noexcept", "override", "final",
           "decltype", "auto", "template", "friend", "virtual", "explicit", "operator", "std", "int", "long",
           "static_assert", "sizeof", "alignof", "alignas", "requires",
           "char", "bool", "double", "float", "void", "short", "return"}


def strip(text):
    """Comments, strings and character literals out; preprocessor lines kept apart."""
    out, macros = [], set()
    lines = []
    for line in text.split("\n"):
        stripped = line.strip()
        if stripped.startswith("#"):
            define = re.match(r"#\s*define\s+(\w+)", stripped)
            if define:
                macros.add(define.group(1))
            undef = re.match(r"#\s*undef\s+(\w+)", stripped)
            if undef:
                macros.discard(undef.group(1))
            lines.append("")
        else:
            lines.append(line)
    text = "\n".join(lines)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum() or text[i - 1] in "8LuU"):
            open_paren = text.find("(", i)
            delim = text[i + 2:open_paren]
            end = text.find(")" + delim + '"', open_paren)
            i = n if open_paren < 0 or end < 0 else end + len(delim) + 2
            out.append('""')
        elif c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
            i += 1  # a digit separator
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append('""')
        else:
            out.append(c)
            i += 1
    return "".join(out), macros


def local_names(path, every=False):
    """File-local names; with `every`, all names declared at namespace scope (for headers)."""
    with open(path, encoding="utf-8", errors="replace") as source:
        text, macros = strip(source.read())
    tokens = TOKEN.findall(text)
    names = set("macro " + m for m in macros)
    usings = set()
    # Brace stack: "anon", "ns" (named namespace) or "other", with the namespaces' names beside it;
    # statement tokens at namespace scope.
    stack, scopes, statement = [], [], []

    def at_namespace_scope():
        return all(kind in ("anon", "ns") for kind in stack)

    def declared(stmt):
        # `struct X`, `using X =`, `MACRO(X, ...)`, else the identifier before the first "(", "=", "{", "[".
        if not stmt:
            return None
        if stmt[0] == "template":
            depth, k = 0, 1
            while k < len(stmt):
                depth += stmt[k] == "<"
                depth -= stmt[k] == ">"
                k += 1
                if depth == 0:
                    break
            stmt = stmt[k:]
        if not stmt:
            return None
        if stmt[0] == "using" and len(stmt) > 2 and stmt[2] == "=":
            return stmt[1]
        if stmt[0] in ("using", "namespace"):
            return None
        for k, tok in enumerate(stmt):
            if tok in KEYWORDS and k + 1 < len(stmt) and re.match(r"\w", stmt[k + 1]):
                return stmt[k + 1] if stmt[k + 1] != "class" else (stmt[k + 2] if k + 2 < len(stmt) else None)
        if re.fullmatch(r"[A-Z][A-Z0-9_]+", stmt[0]) and len(stmt) > 2 and stmt[1] == "(":
            # Test names are program-wide already; other macros declare their first argument.
            return None if stmt[0].startswith(("TEST", "TYPED_TEST", "INSTANTIATE")) else stmt[2]
        for k, tok in enumerate(stmt):
            if tok in ("(", "=", "{", "[", ";"):
                for back in range(k - 1, -1, -1):
                    if stmt[back] == "operator":
                        return "operator" + "".join(stmt[back + 1:k])
                    if re.fullmatch(r"[A-Za-z_]\w*", stmt[back]) and stmt[back] not in SKIPPED:
                        return stmt[back]
                return None
        return None

    def record(stmt):
        if not at_namespace_scope():
            return
        if stmt and stmt[0] == "using" and not every:
            # using-directives reach every later file of the group: only files with the same ones group
            # together; a using-declaration is a file-local name.
            if len(stmt) > 1 and stmt[1] == "namespace":
                used = "".join(stmt[2:-1])
                # Literal suffixes (`5ms`, `"x"s`) reach nothing a file declares: no reason to compile apart.
                if not re.fullmatch(r"(std::)?(literals|\w+_literals|literals::\w+_literals)", used):
                    usings.add(used)
            elif "=" not in stmt and len(stmt) > 2:
                names.add(stmt[-2])
                names.add(f"using-declaration {stmt[-2]} {''.join(stmt[1:-1])}")
            return
        internal = every or "anon" in stack or (stmt and stmt[0] == "static") or "static" in stmt[:3]
        if internal:
            name = declared(stmt)
            if name:
                names.add(name)
                if every:
                    names.add(f"scope {name} {'::'.join(part for part in scopes if part)}")

    i = 0
    while i < len(tokens):
        tok = tokens[i]
        if tok == "{":
            if at_namespace_scope():
                if statement and statement[0] == "namespace":
                    # A nested namespace's name: in another member it could hide a top-level one.
                    parts = [t for t in statement[1:] if t != "::"]
                    names.update("namespace " + part for part in parts if stack or part != parts[0])
                    stack.append("anon" if len(statement) == 1 else "ns")
                    scopes.append("::".join(parts))
                    statement = []
                    i += 1
                    continue
                record(statement + ["{"])
                if statement and statement[0] in ("extern",):
                    stack.append("ns")
                    scopes.append("")
                    statement = []
                    i += 1
                    continue
            stack.append("other")
            scopes.append("")
            statement = [] if at_namespace_scope() else statement
        elif tok == "}":
            if stack:
                stack.pop()
                scopes.pop()
            statement = []
        elif tok == ";":
            if at_namespace_scope():
                record(statement + [";"])
                statement = []
        elif at_namespace_scope():
            statement.append(tok)
        i += 1
    qualifiers = {"qualifier " + tokens[k] for k in range(len(tokens) - 1) if tokens[k + 1] == "::"}
    return names | {"using namespace " + u for u in usings} | (set() if every else qualifiers)


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


class Headers:
    """The project headers a file includes, followed through, and the names they declare."""

    def __init__(self, root):
        self.root = root
        self.names = {}
        self.included = {}
        self.reached = {}

    def resolve(self, name, folder):
        for base in (folder, self.root, os.path.join(self.root, "tests")):
            path = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(path):
                return path
        return None

    def declared(self, path):
        """Names declared at namespace scope by every project header `path` includes."""
        if path in self.included:
            return self.included[path]
        self.included[path] = set()  # include cycles end here
        self.reached[path] = set()
        names, reached = set(), set()
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()
        for name in INCLUDE.findall(text):
            header = self.resolve(name, os.path.dirname(path))
            if header:
                if header not in self.names:
                    self.names[header] = local_names(header, every=True)
                names |= self.names[header] | self.declared(header)
                reached |= {header} | self.reached[header]
        self.included[path] = names
        self.reached[path] = reached
        return names

    def declaring(self, headers, names):
        """Which of `names` the given headers declare."""
        found = set()
        for header in headers:
            found |= self.names[header] & names
        return found

    def scoped(self, headers, names):
        """The namespaces in which the given headers declare each of `names`."""
        found = {}
        for header in headers:
            for entry in self.names[header]:
                if entry.startswith("scope "):
                    _, name, scope = (entry + " ").split(" ")[:3]
                    if name in names:
                        found.setdefault(name, set()).add(scope)
        return found


def groups(size, sources):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    headers = Headers(root)
    # One pass over all of a target's files: groups may span folders, so fewer translation units parse the
    # same headers again.
    files = sorted(sources)
    result = []
    # Per group: its members' file-local names, those no header of their own declares, and the names
    # of the headers they include. A file-local name must meet none of the others' names, and one of
    # the others' own file-local names must not be declared by a header that only this file brings.
    open_groups = []
    for source in files:
        local = local_names(source)
        usings = {name for name in local if name.startswith("using namespace ")}
        # The same using-declaration in two members is a redeclaration, which C++ allows.
        declarations = dict(name.split(" ")[1:] for name in local if name.startswith("using-declaration "))
        local -= {name for name in local if name.startswith("using-declaration ")}
        # Names it qualifies with (`testing::`) must not be nested namespaces that only others bring.
        qualifiers = {"namespace " + name[len("qualifier "):] for name in local if name.startswith("qualifier ")}
        local -= {name for name in local if name.startswith("qualifier ")}
        declared = headers.declared(source)
        reached = headers.reached[source]
        own = local - declared
        for group in open_groups:
            members, group_local, group_own, group_declared, group_usings = group[:5]
            group_declarations, group_reached = group[6:]
            same = {name for name, target in declarations.items() if group_declarations.get(name) == target}
            # A using-declaration names another namespace's entity, so a header of its own may declare the
            # name too; one that only the other side includes may declare it elsewhere, and then the two
            # meet (`using vexa::SampleRate;` beside Quennix::SampleRate).
            named = {name for name, target in group_declarations.items() if target}
            clash = (headers.declaring(group_reached - reached, set(declarations))
                     or headers.declaring(reached - group_reached, named))
            clash = (clash or ((local - usings) & group_local) - same or own & group_declared
                     or declared & group_own or (qualifiers & (group_declared | group_local)) - declared - local
                     or (group[5] & (declared | local)) - group_declared - group_local)
            # A directive reaches the later members only: a file may join if it has every directive of
            # the group, and then none of the names it sees may be another member's file-local one.
            more = usings - group_usings
            clash = clash or (more and ((declared | local) & group_local) - same)
            # Through a directive, a name its own headers declare in one namespace meets the same name that
            # a header of the other members declares in another (vexa::CommunicationMode and a global one).
            if usings and not clash:
                theirs = headers.scoped(group_reached - reached, declared)
                mine = headers.scoped(reached, set(theirs))
                clash = any(scopes - mine.get(name, scopes) for name, scopes in theirs.items())
            if len(members) < size and group_usings <= usings and not clash:
                members.append(source)
                group[4] = usings
                group_local |= local - usings
                group_own |= own
                group_declared |= declared
                group[5] |= qualifiers
                group_reached |= reached
                for name in local - usings:
                    target = declarations.get(name)
                    if name not in group_declarations:
                        group_declarations[name] = target
                    elif group_declarations[name] != target:
                        group_declarations[name] = None
                break
        else:
            open_groups.append([[source], local - usings, set(own), set(declared), usings, set(qualifiers),
                                {name: declarations.get(name) for name in local - usings}, set(reached)])
    for number, group in enumerate(open_groups):
        members = group[0]
        if len(members) > 1:
            result += [(member, f"group_{number}") for member in members]
    return result


def main():
    arguments = sys.argv[1:]
    stamp = None
    if "--check" in arguments:
        at = arguments.index("--check")
        stamp = arguments[at + 1]
        del arguments[at:at + 2]
    output, size, sources = arguments[0], int(arguments[1]), arguments[2:]
    text = "".join(f"{source};{group}\n" for source, group in groups(size, sources))
    previous = open(output).read() if os.path.exists(output) else None
    if text == previous:
        return 0
    if stamp:
        # An edit made two members of a group clash: CMake must group again before anything compiles.
        with open(stamp, "w") as out:
            out.write(text)
        sys.stderr.write(f"Unity groups of {os.path.basename(output)} changed after an edit: build again "
                         "(CMake groups the files anew).\n")
        return 1
    with open(output, "w") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
