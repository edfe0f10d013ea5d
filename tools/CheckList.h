// The lines of a checksum list as md5sum -c and sha256sum -c read them, every line by its own
// algorithm: "<hex> <space or *><name>" (the hex digits' count names the algorithm), the
// tagged "<ALGORITHM> (<name>) = <hex>", and the BSD tools' "<hex> <name>" when a list starts
// with it. A line starting with a backslash has its name escaped (\\, \n, \r).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ChecksumFile.h"

namespace CheckList {

struct Line {
    ChecksumFile::Algorithm algorithm = ChecksumFile::Algorithm::Md5;
    std::string hex;   // as listed (either case)
    std::string name;  // unescaped
};

// Whether the lines read so far were in the BSD tools' form (one space, no mode character):
// the form the first well-formed line has is the only one accepted after it (a name cannot
// start with a space or '*' in one form and not in the other).
enum class Form : signed char { Unknown = -1, Standard = 0, Reversed = 1 };

// Splits one line (its line end taken off) into line; false when it is improperly formatted.
bool Split(std::string_view text, Form& form, Line& line);

// The next line of bytes from at (its '\n' taken off, then one '\r'); false at the end.
bool NextLine(std::string_view bytes, std::size_t& at, std::string_view& line);

}  // namespace CheckList
