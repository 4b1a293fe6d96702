#pragma once

// The search for notes, replies, attachments and texts of a document by a word, by age and by discipline,
// as Find Notes and its repeat key (F3) run it: page after page from the last hit, then once more from the
// top of the document.

#include <functional>
#include <string>
#include <vector>

class CEntity;
class CPageNode;

namespace measure {

struct CNoteSearch {
    bool notes = true, attachments = true, texts = false;
    bool wordOn = false;
    std::string word;  // a plain substring, case respected
    bool timeOn = false;
    int minutes = 0;
    // The chosen discipline names; an empty list switches the discipline test off.
    std::vector<std::string> disciplines;
};

// Where the last search stopped. The entity is only trusted while it is still on that page.
struct CLastFound {
    CPageNode* page = nullptr;
    CEntity* entity = nullptr;
};

// The short code of a discipline name: empty for "<none>", else the text before the first blank, at most
// four characters.
std::string DisciplineCode(const std::string& discipline);

// The disciplines file's names for a list such as "0,2" (0 is the first line of the file). `problem` is
// set, and nothing returned, when the file cannot be read: a filter that would match every note is not
// applied silently.
std::vector<std::string> ReadDisciplineNames(const std::string& file, const std::string& list,
                                             std::string& problem);

// The repeat key's search: the "Search Notes" settings, the time filter off. `problem` says why the
// discipline filter was left off.
CNoteSearch ReadFindNextSettings(const std::string& disciplinesFile, std::string& problem);

// Whether one entity is a hit; for a reply the note it answers (on the same page) is given in `note`.
// `now` is seconds since 1970.
bool IsSearchHit(const CEntity& entity, const CPageNode& page, const CNoteSearch& search, long long now,
                 CEntity** note);

// The next hit after `last` over the pages in `order` (the page tree's order), starting at the beginning
// of `current` when the last hit lies on another page, and wrapping to the top once. Returns the entity
// to show (a reply's note) and updates `last` (to the reply itself, so that the next search goes on after
// it); null and `last` cleared when nothing matches. `pageOfHit` receives the hit's page.
CEntity* FindNote(const std::vector<CPageNode*>& order, CPageNode* current, CLastFound& last,
                  const CNoteSearch& search, long long now, CPageNode** pageOfHit = nullptr);

}  // namespace measure
