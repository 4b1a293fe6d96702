#pragma once

// Retiring pages: the date and time of retirement added to the titles, the image file moved into a dated
// folder below the document's folder. Everything is planned first and changed only once the file has
// moved; a failed move changes nothing and says why.

#include <ctime>
#include <functional>
#include <string>
#include <vector>

class CPageNode;
class CTW2Doc1;

// The texts of one retirement, all from the same time: " Retired %Y-%m-%d %H:%M:%S" for titles,
// "Retired_%Y-%m-%d_%H-%M-%S/" for the folder of the retired files (relative to the document's folder)
// and " - Replaced %Y %m %d, %H:%M:%S" for the title of a replacing page.
struct CRetireStamps {
    std::string title, folder, replaced;
};
CRetireStamps MakeRetireStamps(std::time_t when);

// The time a retirement takes; tests set a fixed clock (an empty function restores the system's).
void SetRetireClock(std::function<std::time_t()> clock);
std::time_t RetireNow();

// How a file is moved: 0 or the errno of the failure. Tests put a failing mover in.
using RetireFileMover = std::function<int(const std::string& source, const std::string& target)>;
void SetRetireFileMover(RetireFileMover mover);
// rename(2); across file systems the file is copied, synced and only then removed. An existing target is
// never replaced (EEXIST).
int MoveFileSafely(const std::string& source, const std::string& target);

// A title without an earlier replacement stamp (" - Replaced ...").
std::string TitleBeforeReplaced(const std::string& title);
// The base title of a replacing page: also cut before " Pg.".
std::string RetireBaseTitle(const std::string& title);

struct CRetirePlan {
    struct Page {
        CPageNode* page = nullptr;
        std::string newTitle, newReference;
    };
    std::vector<Page> pages;
    struct Move {
        std::string source, target;  // native absolute paths
    };
    std::vector<Move> moves;  // one per file: the pages of one PDF share it
};
CRetirePlan PlanRetirement(const CTW2Doc1& doc, const std::vector<CPageNode*>& pages,
                           const CRetireStamps& stamps);

// Creates the target folders and moves the files. On a failure the files already moved go back, folders it
// made and left empty are removed, and `why` says what failed (with the errno in `code`); nothing in the
// document has changed. `retry` is asked for a file in use and says whether to try again.
bool MoveRetiredFiles(const CRetirePlan& plan, std::string& why, int& code,
                      const std::function<bool(const std::string& source)>& retry);

// Gives the pages their new titles and references (the image digests computed again).
void CommitRetirement(const CRetirePlan& plan);

// The top-level folder "Retired Pages" (exact title), made after the last top-level page when missing.
CPageNode* FindOrCreateRetiredFolder(CTW2Doc1& doc);
