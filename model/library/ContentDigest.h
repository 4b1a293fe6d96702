#pragma once

#include <string>

class CPageNode;

// A page's stored image path without its ";PG" page suffix; empty for a page that names no image.
std::string PageImagePathWithoutSuffix(const CPageNode& page);

// The file a page's image is read from, found the way the document library finds it (the stored name,
// then its Windows form with native separators, then as the document's folder resolves it); empty when
// none of them opens.
std::string PageImageFile(const CPageNode& page);

// Whether two pages show the same image, by their "IH" hash records or by digesting their files:
// 1 same, -1 different (or a file that cannot be opened), 0 both pages absent, -2 / -3 when the first
// / second page's file opened but could not be read to its end.
int ComparePageImages(const CPageNode* pageA, const CPageNode* pageB);
