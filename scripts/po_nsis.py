#!/usr/bin/env python3
"""Writes the Windows installer's names in every language it offers (an NSIS include).

    po_nsis.py OUTPUT.nsh --texts common/InstallerTexts.h --po po/en.po

Each `inline constexpr Text Installer<Name>{"..."}` of InstallerTexts.h becomes, for the installer,
!define <Name>_zh (the text as written, Chinese) and !define <Name>_en (its msgstr in
po/en.po), and LangString <Name> in both languages, which the installer picks from the
user's UI language. A name with no English stops the build.
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from po_table import read_po, unescape  # noqa: E402


def nsis(text):
    """An NSIS string's body: $ and " escaped, line ends as NSIS writes them."""
    return text.replace('$', '$$').replace('"', '$\\"').replace('\r', '$\\r').replace('\n', '$\\n')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('output')
    parser.add_argument('--texts', required=True)
    parser.add_argument('--po', required=True)
    args = parser.parse_args()
    with open(args.texts, encoding='utf-8') as f:
        source = f.read()
    names = re.findall(r'inline constexpr Text (Installer\w+)\{"((?:[^"\\]|\\.)*)"\};', source)
    if not names:
        sys.exit('po_nsis: no Installer* texts in %s' % args.texts)
    english = {written: shown for written, shown in read_po(args.po)}
    lines = ['; Made by scripts/po_nsis.py from common/InstallerTexts.h and po/; not to be edited.']
    for name, body in names:
        written = unescape(body)
        shown = english.get(written, b'')
        if not shown:
            sys.exit('po_nsis: %s has no English text in %s' % (name, args.po))
        short = name[len('Installer'):]
        zh, en = nsis(written.decode('utf-8')), nsis(shown.decode('utf-8'))
        lines += ['!define %s_zh "%s"' % (short, zh), '!define %s_en "%s"' % (short, en),
                  'LangString %s ${LANG_SIMPCHINESE} "%s"' % (short, zh),
                  'LangString %s ${LANG_ENGLISH} "%s"' % (short, en)]
    text = '\n'.join(lines) + '\n'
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
