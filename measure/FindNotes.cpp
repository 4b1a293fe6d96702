/*
 * Searches the notes, replies, attachments and texts of a list of pages, one hit per call.
 * IsSearchHit judges a single entity against the settings, and FindNote walks pages, layers and
 * entities in their stored order until one passes. The place of the last hit is kept by the caller
 * in CLastFound, so the next call goes on behind it and starts over at the first page when nothing
 * follows.
 */
#include "measure/FindNotes.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <cctype>
#include <ctime>
#include "model/library/ActionBlock.h"
#include "model/library/Entity.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"
#include "platform/base/ProfileFile.h"
#include "platform/base/String.h"

namespace measure {

namespace {

// A note's "%m/%d/%y, %H:%M" stamp in seconds since 1970, -1 when it is not one.
long long StampSeconds(const std::string& s) {
    // The separators sit at fixed places, as in "03/07/25, 14:05", which is exactly 15 characters.
    // Anything after those is ignored.
    if (s.size() < 15 || s[2] != '/' || s[5] != '/' || s[8] != ',' || s[9] != ' ' || s[12] != ':') return -1;
    auto two = [&](size_t at) {
        const auto a = static_cast<unsigned char>(s[at]), b = static_cast<unsigned char>(s[at + 1]);
        return std::isdigit(a) && std::isdigit(b) ? (a - '0') * 10 + (b - '0') : -1;
    };
    std::tm tm{};
    // A pair that is not two digits gives -1, which the range test below turns away: the month
    // becomes -2 and the year 99. A year of "25" becomes 125, meaning 2025.
    tm.tm_mon = two(0) - 1;
    tm.tm_mday = two(3);
    tm.tm_year = 100 + two(6);
    tm.tm_hour = two(10);
    tm.tm_min = two(13);
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_year < 100 || tm.tm_hour < 0 ||
        tm.tm_hour > 23 || tm.tm_min < 0 || tm.tm_min > 59)
        return -1;
    // Lets mktime decide whether daylight saving applied; the stamp is read as local time.
    tm.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&tm));
}

// Case matters, and an empty word is found in any text.
bool Contains(const std::string& text, const std::string& word) {
    return text.find(word) != std::string::npos;
}

// The discipline is what follows the first "::" in the author field, so "x::Civil" gives "Civil";
// without the marker it is empty.
std::string DisciplineOf(const CActionBlock& action) {
    const std::string& author = action.GetAuthor();
    const size_t at = author.find("::");
    return at == std::string::npos ? std::string() : author.substr(at + 2);
}

// The three tests of a note or a reply on its own fields; `anyOn` tells whether one of them was switched on.
bool PassesTests(const CActionBlock& action, const CNoteSearch& s, long long now, bool& anyOn) {
    anyOn = false;
    // A word search with an empty word counts as switched off, so it neither rejects an entry nor
    // sets anyOn.
    if (s.wordOn && !s.word.empty()) {
        anyOn = true;
        if (!Contains(action.GetAuthorName(), s.word) && !Contains(action.GetText(), s.word)) return false;
    }
    if (s.timeOn && s.minutes >= 1) {
        anyOn = true;
        const long long stamp = StampSeconds(action.GetDate());
        // Age is counted in whole minutes: with a limit of 10, 599 seconds make 9 and pass, 600
        // make 10 and fail. An entry without a readable stamp fails as well.
        if (stamp < 0 || (now - stamp) / 60 >= s.minutes) return false;
    }
    if (!s.disciplines.empty()) {
        anyOn = true;
        const std::string discipline = DisciplineOf(action);
        // One matching discipline is enough, and a code may stand anywhere in the entry's
        // discipline.
        const bool one =
            std::any_of(s.disciplines.begin(), s.disciplines.end(),
                        [&](const std::string& name) { return Contains(discipline, DisciplineCode(name)); });
        if (!one) return false;
    }
    return true;
}

// The entity is only compared by address and never read, so it may already have been deleted. The
// page is read and must still exist.
bool StillOnPage(const CPageNode* page, const CEntity* entity) {
    if (!page || !entity) return false;
    for (const auto& item : page->GetItems())
        if (const auto* layer = dynamic_cast<const CLayer*>(item.get()))
            for (const auto& e : layer->GetEntities())
                if (e.get() == entity) return true;
    return false;
}

}  // namespace

// The code ends at the first space and has at most four characters: "Architectural" gives "Arch",
// "HV duct" gives "HV".
std::string DisciplineCode(const std::string& discipline) {
    if (discipline == "<none>") return std::string();
    return discipline.substr(0, std::min<size_t>(discipline.find(' '), 4));
}

std::vector<std::string> ReadDisciplineNames(const std::string& file, const std::string& list,
                                             std::string& problem) {
    std::vector<std::string> names;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        problem =
            "The disciplines file " + file + " was not found: the search does not filter by discipline.";
        return names;
    }
    size_t start = 0;
    // When no comma is left, start moves to one past the size and ends the loop. An empty list
    // makes one pass with an empty piece, which is skipped.
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string piece = list.substr(start, comma - start);
        start = comma + 1;
        if (piece.find_first_not_of(" ") == std::string::npos) continue;
        const int n = std::atoi(piece.c_str());
        char key[32];
        // The list counts from 0 and the file's keys from 1, so "0,2" reads Discipline01 and
        // Discipline03. A missing key gives an empty name and is left out.
        std::snprintf(key, sizeof key, "Discipline%02d", n + 1);
        CString name = GetPrivateProfileString("Disciplines", key, "", file.c_str());
        std::string text = name.str().substr(0, 100);
        if (!text.empty()) names.push_back(text);
    }
    return names;
}

// The problem text is written only when the discipline filter is on and its file is missing;
// otherwise the caller's string stays as it was. The time limit is not among the settings read
// here.
CNoteSearch ReadFindNextSettings(const std::string& disciplinesFile, std::string& problem) {
    CNoteSearch s;
    s.wordOn = GetProfileInt("Search Notes", "With Word", 0) == 1;
    if (s.wordOn) s.word = GetProfileString("Search Notes", "Word", "").str();
    s.notes = GetProfileInt("Search Notes", "Notes", 1) != 0;
    s.attachments = GetProfileInt("Search Notes", "Attachments", 1) != 0;
    s.texts = GetProfileInt("Search Notes", "Text", 0) != 0;
    if (GetProfileInt("Search Notes", "With Discipline", 0) == 1)
        s.disciplines = ReadDisciplineNames(
            disciplinesFile, GetProfileString("Search Notes", "Discipline List", "").str(), problem);
    return s;
}

// Rely on the return value, not on the note pointer: for attachments and texts the pointer is set
// before the word is tested, so it can be filled on a miss.
bool IsSearchHit(const CEntity& entity, const CPageNode& page, const CNoteSearch& s, long long now,
                 CEntity** note) {
    if (note) *note = nullptr;
    const bool word = s.wordOn && !s.word.empty();
    switch (entity.GetType()) {
        case kNote: {
            if (!s.notes) return false;
            const auto* action = static_cast<const CActionBlock*>(entity.GetBlock(kActionBlock));
            bool anyOn = false;
            if (!action || !PassesTests(*action, s, now, anyOn)) return false;
            if (note) *note = const_cast<CEntity*>(&entity);
            return true;
        }
        case kNoteReply: {
            if (!s.notes) return false;
            const auto* action = static_cast<const CActionBlock*>(entity.GetBlock(kActionBlock));
            bool anyOn = false;
            // A reply with no test switched on adds nothing: its note is found by itself.
            if (!action || !PassesTests(*action, s, now, anyOn) || !anyOn) return false;
            // A matching reply leads to the note it answers, since that is what gets shown. A
            // reply whose note cannot be found is no hit.
            CEntity* owner = page.FindNoteBySummary(action->GetReferenceText());
            if (!owner) return false;
            if (note) *note = owner;
            return true;
        }
        // Attachments and texts are tested for the word alone; the time and discipline tests do
        // not apply to them.
        case kAttachment: {
            if (!s.attachments) return false;
            const auto* block = static_cast<const CAttachmentBlock*>(entity.GetBlock(kAttachmentBlock));
            if (note) *note = const_cast<CEntity*>(&entity);
            return !word || (block && Contains(block->GetFileName(), s.word));
        }
        case kText: {
            if (!s.texts) return false;
            // A word search finds only the texts that hold the word.
            const auto* block = static_cast<const CTextBlock*>(entity.GetBlock(kTextBlock));
            if (note) *note = const_cast<CEntity*>(&entity);
            return !word || (block && Contains(block->GetText(), s.word));
        }
        default:
            return false;
    }
}

CEntity* FindNote(const std::vector<CPageNode*>& order, CPageNode* current, CLastFound& last,
                  const CNoteSearch& search, long long now, CPageNode** pageOfHit) {
    auto walk = [&](size_t firstPage, const CEntity* after) -> CEntity* {
        // While this is set, entities are skipped up to and including the last hit, so the same
        // one is not returned again straight away.
        bool passing = after != nullptr;
        for (size_t i = firstPage; i < order.size(); ++i) {
            CPageNode* page = order[i];
            for (const auto& item : page->GetItems()) {
                const auto* layer = dynamic_cast<const CLayer*>(item.get());
                if (!layer) continue;
                for (const auto& e : layer->GetEntities()) {
                    if (passing) {
                        if (e.get() == after) passing = false;
                        continue;
                    }
                    CEntity* shown = nullptr;
                    if (!IsSearchHit(*e, *page, search, now, &shown)) continue;
                    // Remembers the entity that matched, not the one shown: after a hit on a reply
                    // the next search resumes behind the reply rather than behind its note.
                    last = {page, e.get()};
                    if (pageOfHit) *pageOfHit = page;
                    return shown;
                }
            }
        }
        return nullptr;
    };
    // The last hit may have been deleted since. Without this check the walk would look for it in
    // vain and skip everything that follows.
    if (last.entity && !StillOnPage(last.page, last.entity)) last = {};
    if (last.entity) {
        const CEntity* after = last.entity;
        // If the user has moved to another page, the search starts at the top of that page instead
        // of behind the old hit.
        if (last.page != current) after = nullptr;
        CPageNode* start = after ? last.page : current;
        const auto at = std::find(order.begin(), order.end(), start);
        if (at != order.end())
            if (CEntity* hit = walk(static_cast<size_t>(at - order.begin()), after)) return hit;
    }
    // Nothing was found further on, or there was no last hit, so the search runs from the first
    // page. This pass covers the old hit too, so a lone match is found again on each call.
    last = {};
    if (CEntity* hit = walk(0, nullptr)) return hit;
    last = {};
    return nullptr;
}

}  // namespace measure
