#pragma once

// Sorting the pages of a document: by title or by image file reference, ascending or descending, siblings
// only. Plain functions over the document's pages, so that the rules are tested without a window.

#include <string>

class CPageNode;

// Method = basis x 2 + direction: 0 titles A..Z, 1 titles Z..A, 2 file references A..Z, 3 Z..A.
constexpr int kSortTitlesAscending = 0, kSortTitlesDescending = 1, kSortFilesAscending = 2,
              kSortFilesDescending = 3;

// The key a page sorts by: its own title (empty when untitled, never its file name) or its image file
// reference as stored, page suffix included.
std::string PageSortKey(const CPageNode* page, int method);

// Character by character without regard to case (ASCII letters folded; digits are characters, so "10"
// comes before "9"): negative, zero or positive.
int CompareSortKeys(const std::string& a, const std::string& b);

// The four comparisons of the sort methods: negative when a comes first.
int CompareTitlesAscending(const CPageNode* a, const CPageNode* b);
int CompareTitlesDescending(const CPageNode* a, const CPageNode* b);
int CompareFilesAscending(const CPageNode* a, const CPageNode* b);
int CompareFilesDescending(const CPageNode* a, const CPageNode* b);

// Sorts the children of the page, and before that, recursively, the children of each child that has
// children. Pages whose keys compare equal keep their order. Returns the number of pages whose place
// among their siblings changed.
int SortPageChildren(CPageNode* parent, int method);
