#pragma once
// One change libxlsxwriter cannot make: the category axes of a workbook's
// charts as plain category axes (one evenly spaced category per row), not
// left for the spreadsheet program to turn into date axes when the
// categories are dates. The workbook's zip file is rewritten in place with
// the charts' axis setting changed; every other entry is copied unchanged.

#include <string>

namespace ondrel {

// False with a reason when the file is no zip this code understands.
bool SetCategoryAxesToText(const std::string& xlsxPath, std::string& reason);

} // namespace ondrel
