// Text fields of the CSV files the program writes, made safe for spreadsheets.
#pragma once
#include <string>
#include <string_view>

namespace quelmora {

// A field that a spreadsheet would take for a formula (it begins, after any leading
// blanks, with "=", "+", "-", "@" or their full-width forms, or it begins with a tab,
// CR or LF) gets a leading apostrophe, which the spreadsheet shows as text. Any other
// field is returned as it is.
std::string sin_formula(std::string_view campo);

}  // namespace quelmora
