// The file name of a print copy, made from the book's title so that the viewer's window and any
// "save as" show a recognisable name, while the name can never leave the print folder.
#pragma once

#include <string>
#include <string_view>

namespace tavro {

// True for a letter or number in the Unicode sense: the Alphabetic property, or the general
// categories Nd, Nl and No.
bool is_unicode_letter_or_number(char32_t code_point);

// Every character but a letter or number, a space, "-" and "_" becomes one "_" (runs are not merged),
// then spaces are trimmed from both ends. A byte that is not valid UTF-8 counts as one character.
std::string clean_print_title(std::string_view title);

// The cleaned title followed by ".pdf", or "book.pdf" when nothing is left of the title.
std::string print_copy_file_name(std::string_view title);

} // namespace tavro
