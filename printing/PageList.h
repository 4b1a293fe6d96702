#pragma once

// The page list of the Print dialog ("1, 3, 7-12"): which characters it may hold and the page numbers it
// names, in the order written.

#include <string>
#include <vector>

// The index of the first character that is not a digit, ",", "-" or a blank; -1 when there is none.
int FindBadPageListCharacter(const std::string& text);

// The numbers of a page list in the order written, repeats kept. A piece without "-" is a number (no
// digits give 0); "a-b" is a range from a to b, counting down when a is above b, with an empty or zero
// start taken as 1 and an empty or zero end as the page count, both lowered to the page count. Numbers
// outside 1..pageCount are kept: the print run skips them.
std::vector<int> ParsePageList(const std::string& text, int pageCount);
