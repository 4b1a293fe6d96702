#pragma once

// Searching page titles and replacing text in them: the rules the find box, "Find Next" and the
// "Page Description Search and Replace" dialog share, as plain functions.

#include <string>
#include <vector>

#include "formats/DirectoryAssembly.h"  // ReplaceAllNoCase

class CPageNode;

std::string UpperCase(const std::string& text);

// A history list, newest first: the text moves (or is added) to the front. False when it already was
// there: nothing changes then.
bool PutFirstInHistory(std::vector<std::string>& list, const std::string& text);

// Replaces the find text in the titles of the pages (an empty title takes the image file reference first
// when copyFileName is set); returns the pages whose title changed.
int ReplaceInTitles(const std::vector<CPageNode*>& pages, const std::string& find, const std::string& replace,
                    bool copyFileName);

// The automatic search and replace of an inserted page's title: an empty title takes the image file's
// name when useFileName is set, a leading "__NNNN" is dropped, then the text is replaced.
void ApplyAutoSearchReplace(CPageNode* page, const std::string& find, const std::string& replace,
                            bool useFileName);
