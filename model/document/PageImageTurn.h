#pragma once

// Turning a page's image file a quarter turn, for the colour pages made from a PDF, whose display
// cannot turn them. The page image operations replace this one helper when they come.

#include <string>

class CPageNode;
class CTW2Doc1;

// Turns the file into a temporary file beside it and renames that over the original, so that a failure
// leaves the original as it was. Refused (false, with the reason) for a remote or read-only document or
// file.
bool TurnPageImageFile(CTW2Doc1& doc, CPageNode& page, bool right, std::string& error);
