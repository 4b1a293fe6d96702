#pragma once

// The user sort list ("UserSort.txt" in the program folder, section "User Sort List"): a hierarchy of title
// prefixes, each item written as ">" per level below the top, "!$#" for an exclusion, then the text; and
// the sort that regroups a document's pages after it.

#include <string>
#include <vector>

class CDocumentModel;
class CPageNode;

struct CUserSortEntry {
    int depth = 1;  // 1 for a top-level item
    bool exclusion = false;
    std::string text;
};

// The item as the file holds it, and back. An empty text gives an empty item.
CUserSortEntry ParseUserSortItem(const std::string& item);
std::string FormatUserSortItem(const CUserSortEntry& entry);

// The 33 items offered when the list is empty.
const std::vector<std::string>& DefaultUserSortList();
// "UserSort.txt" in the program folder.
std::string UserSortListPath();
// The items 0 to Count-1 of the file (empty when it has none).
std::vector<std::string> ReadUserSortList(const std::string& path);
// "Count" and the items; false when the file could not be written (nothing else is then written).
bool WriteUserSortList(const std::string& path, const std::vector<std::string>& items);

// Regroups the document's pages after the list: the pages whose titles start with an item's text (without
// regard to case, unless they start with one of its exclusions) go, in document order, at the item's level
// below the page gathered for the item above; pages no item gathers follow at the top level. An item whose
// level has no gathered page above it goes below the nearest level that has one (or the root). Returns the
// number of pages gathered by an item; 0 leaves the document as it was.
int UserSortPages(CDocumentModel& model, const std::vector<std::string>& items);
