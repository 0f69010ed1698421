#!/usr/bin/env python3
"""The lengths of the C++ functions in some folders, by a brace counter.

  function_lengths.py [--top N] [--limit FOLDER=LINES ...] FOLDER...

Lists the N longest functions (default 10) of the .cpp and .h files in the
folders (not their subfolders), each as "lines  file:line  name". With
--limit, exits 1 and names every function of FOLDER longer than LINES.

A function is a block opened at namespace or class level whose head (the
text since the last ';', '{' or '}') holds a parameter list and no '=';
its length runs from the first line of its head to its closing brace.
Comments, strings and character literals are blanked first, so braces in
them count for nothing. Lambdas and blocks inside a function are part of it.
"""
import argparse
import os
import re
import sys

RAW_STRING = re.compile(r'R"([^(\s]*)\(.*?\)\1"', re.S)
TOKENS = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
SCOPE = re.compile(r'\b(namespace|class|struct|union|enum)\b|extern\s+"')
NAME = re.compile(r'([~\w:]+(?:operator\s*[^\s(]+)?)\s*\($')


def blank(match):
    """The text with all but its line ends turned to spaces."""
    return re.sub(r'[^\n]', ' ', match.group(0))


def functions(path):
    """(name, first line, length) of each function in the file."""
    with open(path, encoding='utf-8', errors='replace') as f:
        text = f.read()
    text = RAW_STRING.sub(blank, text)
    text = TOKENS.sub(lambda m: blank(m) if m.group(0)[0] in '/"\'' else m.group(0), text)
    text = re.sub(r'^\s*#[^\n]*', blank, text, flags=re.M)
    stack = []  # one entry a block: 'scope', 'function' or 'other'
    head_start = 0
    found = []
    for i, c in enumerate(text):
        if c in ';{}':
            head = text[head_start:i]
            if c == '{':
                in_function = any(kind != 'scope' for kind in stack)
                if in_function:
                    stack.append('other')
                elif SCOPE.search(head) and '(' not in head:
                    stack.append('scope')
                elif '(' in head and '=' not in head.split('(')[0] and re.search(r'\)[\w\s:,(){}<>*&\-]*$', head):
                    stack.append(('function', head, head_start + len(head) - len(head.lstrip())))
                else:
                    stack.append('other')
            elif c == '}' and stack:
                kind = stack.pop()
                if isinstance(kind, tuple):
                    _, fhead, start = kind
                    first = text.count('\n', 0, start) + 1
                    last = text.count('\n', 0, i) + 1
                    before = fhead.split('(')[0].strip()
                    name = NAME.search(before + '(')
                    found.append((name.group(1) if name else (before.split() or ['?'])[-1], first, last - first + 1))
            head_start = i + 1
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--top', type=int, default=10)
    parser.add_argument('--limit', action='append', default=[])
    parser.add_argument('folders', nargs='+')
    args = parser.parse_args()
    limits = dict((k.rstrip('/'), int(v)) for k, v in (s.split('=') for s in args.limit))
    rows = []
    for folder in args.folders:
        for entry in sorted(os.listdir(folder)):
            if entry.endswith(('.cpp', '.h')):
                path = os.path.join(folder, entry)
                for name, first, length in functions(path):
                    rows.append((length, f'{path}:{first}', name, folder.rstrip('/')))
    rows.sort(key=lambda r: (-r[0], r[1]))
    for length, where, name, _ in rows[:args.top]:
        print(f'{length:5d}  {where}  {name}')
    over = [r for r in rows if r[3] in limits and r[0] > limits[r[3]]]
    for length, where, name, folder in over:
        print(f'too long: {where} {name}: {length} lines, {folder}/ allows {limits[folder]}', file=sys.stderr)
    return 1 if over else 0


if __name__ == '__main__':
    sys.exit(main())
