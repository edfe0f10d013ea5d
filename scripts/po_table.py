#!/usr/bin/env python3
"""Turns the translations (po/*.po) into the C++ table the program reads (TextsTable.h).

    po_table.py OUTPUT.cpp --po po/en.po ... --marked common/Texts.h common/Texts.cpp
                --sources SOURCE...

The msgids are the texts as written in Texts.h and Texts.cpp. Besides the languages, the
table lists the texts the sources mark (Text{"..."}, Tr("..."), Format("...")) and every
string literal with non-ASCII bytes that nothing marks, so that a test can tell a text that
a language lacks or that no language could show. A broken po file stops the build; a text
missing from one does not (the test says which).
"""
import argparse
import os
import re
import sys
import unicodedata

ESCAPES = {'n': '\n', 't': '\t', 'r': '\r', '"': '"', '\\': '\\', "'": "'", '?': '?', 'a': '\a', 'b': '\b',
           'f': '\f', 'v': '\v'}


def unescape(body):
    """The bytes of a C string literal's body (po strings use the same escapes)."""
    out = bytearray()
    k = 0
    raw = body.encode('utf-8')
    while k < len(raw):
        ch = raw[k]
        if ch != 0x5C:
            out.append(ch)
            k += 1
            continue
        nxt = chr(raw[k + 1])
        if nxt in ESCAPES:
            out += ESCAPES[nxt].encode()
            k += 2
        elif nxt in '01234567':
            m = re.match(rb'[0-7]{1,3}', raw[k + 1:])
            out.append(int(m.group(0), 8))
            k += 1 + len(m.group(0))
        elif nxt == 'x':
            m = re.match(rb'[0-9a-fA-F]+', raw[k + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            k += 2 + len(m.group(0))
        else:  # as compilers take an unknown escape: the character itself
            out += nxt.encode()
            k += 2
    return bytes(out)


def cpp_literal(data):
    """A C++ literal of the bytes; UTF-8 stays as it is (the sources are UTF-8)."""
    out = bytearray(b'"')
    for b in data:
        if b in (0x22, 0x5C):
            out += b'\\' + bytes([b])
        elif b == 0x0A:
            out += b'\\n'
        elif b == 0x09:
            out += b'\\t'
        elif b < 0x20 or b == 0x7F:
            out += b'\\%03o' % b
        else:
            out.append(b)
    out += b'"'
    return out.decode('utf-8')


def read_po(path):
    """[(msgid, msgstr)] of a po file, the header left out; fuzzy entries count as missing."""
    entries = []
    msgid = msgstr = None
    current = None
    fuzzy = False
    pending_fuzzy = False

    def flush():
        nonlocal msgid, msgstr, current, fuzzy
        if msgid is not None:
            if msgstr is None:
                raise ValueError('%s: msgid without msgstr: %r' % (path, msgid))
            if msgid != b'':
                entries.append((msgid, b'' if fuzzy else msgstr))
        msgid = msgstr = current = None
        fuzzy = False

    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            where = '%s:%d' % (path, number)
            if not line:
                continue
            if line.startswith('#'):
                if line.startswith('#,') and 'fuzzy' in line:
                    flush()
                    pending_fuzzy = True
                continue
            m = re.match(r'^(msgid|msgstr|msgctxt|msgid_plural)\s+"(.*)"$', line)
            if m:
                key, body = m.group(1), m.group(2)
                if key in ('msgctxt', 'msgid_plural'):
                    raise ValueError(where + ': ' + key + ' is not used by this program')
                if key == 'msgid':
                    flush()
                    fuzzy = pending_fuzzy
                    pending_fuzzy = False
                    msgid = unescape(body)
                else:
                    if msgid is None or msgstr is not None:
                        raise ValueError(where + ': msgstr without msgid')
                    msgstr = unescape(body)
                current = key
                continue
            m = re.match(r'^"(.*)"$', line)
            if m and current == 'msgid':
                msgid += unescape(m.group(1))
            elif m and current == 'msgstr':
                msgstr += unescape(m.group(1))
            else:
                raise ValueError(where + ': not understood: ' + line)
    flush()
    seen = set()
    for written, _ in entries:
        if written in seen:
            raise ValueError('%s: msgid twice: %s' % (path, written.decode()))
        seen.add(written)
    return entries


def strip_comments(text):
    """The source with comments blanked (newlines kept), string and char literals left."""
    out = []
    k = 0
    n = len(text)
    while k < n:
        if text.startswith('//', k):
            end = text.find('\n', k)
            end = n if end < 0 else end
            out.append(' ' * (end - k))
            k = end
        elif text.startswith('/*', k):
            end = text.find('*/', k + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r'[^\n]', ' ', text[k:end]))
            k = end
        elif text[k] in '"\'':
            quote = text[k]
            j = k + 1
            while j < n and text[j] != quote:
                j += 2 if text[j] == '\\' else 1
            # Character literals are blanked: a '"' would open a string for the scan.
            out.append(text[k:j + 1] if quote == '"' else ' ' * (j + 1 - k))
            k = j + 1
        else:
            out.append(text[k])
            k += 1
    return ''.join(out)


LITERAL = r'"(?:[^"\\\n]|\\.)*"'
MARKED = re.compile(r'\b(?:Text(?:\s+\w+)?\s*\{|Tr\s*\(|Format\s*\()\s*((?:' + LITERAL + r'\s*)+)')


def literals(text):
    """(offset, bytes) of each string literal, adjacent ones joined."""
    found = []
    for m in re.finditer(r'(?:' + LITERAL + r'\s*)+', text):
        parts = re.findall(LITERAL, m.group(0))
        # u8"", L"" prefixes do not occur in the program's sources; raw strings neither.
        found.append((m.start(), b''.join(unescape(p[1:-1]) for p in parts)))
    return found


def scan(paths, marking):
    marked, unmarked = set(), []
    for path in paths:
        with open(path, encoding='utf-8') as f:
            text = strip_comments(f.read())
        marked_at = set()
        if marking:
            for m in MARKED.finditer(text):
                parts = re.findall(LITERAL, m.group(1))
                marked.add(b''.join(unescape(p[1:-1]) for p in parts))
                marked_at.add(m.start(1))
        for offset, data in literals(text):
            # Only letters need a language: a byte order mark or a dash is the same in all.
            if offset in marked_at or not any(ord(c) >= 0x80 and unicodedata.category(c).startswith('L')
                                              for c in data.decode('utf-8', 'replace')):
                continue
            line = text.count('\n', 0, offset) + 1
            unmarked.append('%s:%d: %s' % (os.path.basename(path), line, data.decode('utf-8')))
    return marked, unmarked


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('output')
    parser.add_argument('--po', nargs='*', default=[])
    parser.add_argument('--marked', nargs='*', default=[])
    parser.add_argument('--sources', nargs='*', default=[])
    args = parser.parse_args()
    try:
        languages = [(os.path.splitext(os.path.basename(p))[0], read_po(p)) for p in sorted(args.po)]
    except (ValueError, UnicodeDecodeError) as e:
        sys.exit('po_table: %s' % e)
    marked, unmarked = scan(args.marked, True)
    _, unmarked_elsewhere = scan([s for s in args.sources if s not in args.marked], False)
    unmarked += unmarked_elsewhere

    lines = ['// Made by scripts/po_table.py from po/*.po; not to be edited.', '#include "TextsTable.h"', '',
             'namespace Texts::Table {', '', 'namespace {', '']
    for index, (name, entries) in enumerate(languages):
        lines.append('// %s' % name)
        lines.append('constexpr Pair Language%d[] = {' % index)
        kept = sorted((w, s) for w, s in entries if s != b'')
        for written, shown in kept:
            lines.append('    {%s, %s},' % (cpp_literal(written), cpp_literal(shown)))
        if not kept:
            lines.append('    {"", ""},')
        lines.append('};')
    lines.append('constexpr Language All[] = {')
    for index, (name, entries) in enumerate(languages):
        empty = not any(s != b'' for _, s in entries)
        lines.append('    {%s, %s},' % (cpp_literal(name.encode()),
                                        '{}' if empty else 'Language%d' % index))
    if not languages:
        lines.append('    {"", {}},')
    lines.append('};')
    lines.append('constexpr std::string_view MarkedTexts[] = {')
    lines += ['    %s,' % cpp_literal(t) for t in sorted(marked)] or ['    "",']
    lines.append('};')
    lines.append('constexpr std::string_view UnmarkedTexts[] = {')
    lines += ['    %s,' % cpp_literal(t.encode()) for t in unmarked]
    lines.append('    "",  // keeps the array whole when nothing is unmarked')
    lines.append('};')
    lines += ['', '}  // namespace', '',
              'std::span<const Language> Languages() { return {All, %d}; }' % len(languages),
              'std::span<const std::string_view> Marked() { return {MarkedTexts, %d}; }' % len(marked),
              'std::span<const std::string_view> Unmarked() { return {UnmarkedTexts, %d}; }' % len(unmarked),
              '', '}  // namespace Texts::Table', '']
    text = '\n'.join(lines)
    try:
        with open(args.output, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(args.output, 'w', encoding='utf-8') as f:
        f.write(text)


if __name__ == '__main__':
    main()
