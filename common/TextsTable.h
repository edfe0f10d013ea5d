// The translations, made by the build from po/*.po (scripts/po_table.py), and what it found
// in the sources: the texts they mark for translation, and literals with non-ASCII letters
// outside the table, which no language could show.
#pragma once

#include <span>
#include <string_view>

namespace Texts::Table {

struct Pair {
    std::string_view written;  // the text as written in Texts.h / Texts.cpp
    std::string_view shown;    // in the language
};
struct Language {
    std::string_view name;  // the po file's name: "en"
    std::span<const Pair> pairs;  // sorted by written
};

std::span<const Language> Languages();
// Every text Texts.h and Texts.cpp mark (Text{"..."}, Tr("..."), Format("...")), sorted.
std::span<const std::string_view> Marked();
// "file:line: text" for each string literal with non-ASCII bytes that no Text, Tr or Format
// marks, in the program's sources.
std::span<const std::string_view> Unmarked();

}  // namespace Texts::Table
