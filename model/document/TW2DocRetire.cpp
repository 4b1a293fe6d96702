/*
 * Retires pages in three stages that must run in order: PlanRetirement works out new titles,
 * references and file moves without touching anything, MoveRetiredFiles carries out the moves or
 * takes them back, and CommitRetirement writes the plan into the pages. The plan is the only state
 * handed between the stages. The clock and the file mover are process-wide hooks, read at each
 * use, with the system clock and MoveFileSafely behind them when unset.
 */
#include "model/document/TW2DocRetire.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/NativePath.h"
#include "model/library/PageNode.h"

namespace fs = std::filesystem;

namespace {

std::function<std::time_t()>& Clock() {
    static std::function<std::time_t()> clock;
    return clock;
}

RetireFileMover& Mover() {
    static RetireFileMover mover;
    return mover;
}

// Uses local time. strftime returns 0 when the text does not fit the buffer, so an overlong format
// yields an empty string, not a cut one.
std::string Format(const char* format, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char buffer[128];
    const size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

// Copies, syncs the copy, and only then removes the source.
int CopyAcross(const std::string& source, const std::string& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    // O_EXCL refuses a target that has appeared since the caller's check, so the unlink calls
    // below only ever remove the file created here.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        // Kept before close, which may overwrite errno.
        const int e = errno;
        ::close(in);
        return e;
    }
    char buffer[1 << 16];
    int failure = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        if (got == 0) break;
        // write may take fewer bytes than asked: with 65536 read and 40000 written, the next pass
        // starts at offset 40000 and offers the remaining 25536.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                failure = errno;
                break;
            }
            done += put;
        }
        if (failure) break;
    }
    // The data must reach the disk before the source is unlinked, or a crash in between could lose
    // both copies.
    if (!failure && ::fsync(out) != 0) failure = errno;
    // close can report a late write error too; an earlier failure keeps precedence.
    if (::close(out) != 0 && !failure) failure = errno;
    ::close(in);
    if (failure) {
        ::unlink(target.c_str());
        return failure;
    }
    if (::unlink(source.c_str()) != 0) {
        // The source stays; so must nothing else claim the file moved.
        const int e = errno;
        ::unlink(target.c_str());
        return e;
    }
    return 0;
}

}  // namespace

CRetireStamps MakeRetireStamps(std::time_t when) {
    return {Format(" Retired %Y-%m-%d %H:%M:%S", when), Format("Retired_%Y-%m-%d_%H-%M-%S/", when),
            Format(" - Replaced %Y %m %d, %H:%M:%S", when)};
}

void SetRetireClock(std::function<std::time_t()> clock) {
    Clock() = std::move(clock);
}

std::time_t RetireNow() {
    return Clock() ? Clock()() : std::time(nullptr);
}

void SetRetireFileMover(RetireFileMover mover) {
    Mover() = std::move(mover);
}

int MoveFileSafely(const std::string& source, const std::string& target) {
    std::error_code ec;
    // rename would silently replace an existing file. symlink_status does not follow links, so a
    // dangling link also counts as existing.
    if (fs::exists(fs::symlink_status(target, ec))) return EEXIST;
    if (::rename(source.c_str(), target.c_str()) == 0) return 0;
    // Only a move between file systems falls back to copying; other errors go to the caller.
    if (errno != EXDEV) return errno;
    return CopyAcross(source, target);
}

std::string TitleBeforeReplaced(const std::string& title) {
    const size_t at = title.find(" - Replaced");
    return at == std::string::npos ? title : title.substr(0, at);
}

// "Plan Pg.3 - Replaced 2024 03 05, 14:07:09" first becomes "Plan Pg.3", then "Plan".
std::string RetireBaseTitle(const std::string& title) {
    std::string base = TitleBeforeReplaced(title);
    const size_t at = base.find(" Pg.");
    return at == std::string::npos ? base : base.substr(0, at);
}

CRetirePlan PlanRetirement(const CTW2Doc1& doc, const std::vector<CPageNode*>& pages,
                           const CRetireStamps& stamps) {
    CRetirePlan plan;
    std::set<std::string> sources;
    for (CPageNode* page : pages) {
        if (!page) continue;
        CRetirePlan::Page entry;
        entry.page = page;
        // An older replacement stamp gives way to the new one: "A1 - Replaced 2024 01 02,
        // 08:00:00" becomes "A1 Retired 2024-03-05 14:07:09".
        entry.newTitle = TitleBeforeReplaced(page->GetDisplayTitle(false)) + stamps.title;
        const std::string reference = page->GetImageFile(false);
        // A page without an image file gets only a title; its empty newReference tells
        // CommitRetirement to leave the image alone.
        if (!reference.empty()) {
            // The extension keeps the page suffix: "sheets\A101.tif;PG2" becomes "<folder>A101.tif;PG2".
            const size_t slash = reference.find_last_of("/\\");
            const std::string file = slash == std::string::npos ? reference : reference.substr(slash + 1);
            entry.newReference = stamps.folder + file;
            const std::string base = doc.GetDocumentBasePath().str();
            const std::string source = ResolveNativeFile(CPageNode::StripPageSuffix(reference), base);
            // Not resolved like a stored name: a missing target must never be matched to another file.
            std::string made = CPageNode::StripPageSuffix(entry.newReference);
            for (char& ch : made)
                if (ch == '\\') ch = '/';
            const std::string target = (fs::path(ResolveNativeFile(base, "")).parent_path() / made).string();
            // Pages are compared by resolved source without their suffix, so ";PG1" and ";PG2" of
            // one file give one move, while each page keeps its own new reference.
            if (sources.insert(source).second) plan.moves.push_back({source, target});
        }
        plan.pages.push_back(entry);
    }
    return plan;
}

bool MoveRetiredFiles(const CRetirePlan& plan, std::string& why, int& code,
                      const std::function<bool(const std::string& source)>& retry) {
    std::vector<const CRetirePlan::Move*> done;
    std::vector<fs::path> made;
    auto undo = [&] {
        // Goes back in reverse order and calls MoveFileSafely directly, so an installed mover that
        // fails cannot affect the way back.
        for (auto it = done.rbegin(); it != done.rend(); ++it) MoveFileSafely((*it)->target, (*it)->source);
        std::error_code ec;
        // Folders were recorded outermost first, so the reverse walk empties a parent of its
        // subfolder before trying to remove it.
        for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ec);  // only when empty
    };
    for (const CRetirePlan::Move& move : plan.moves) {
        // The folders that are missing, outermost first, so that a failure can take them away again.
        std::vector<fs::path> missing;
        std::error_code ec;
        // Climbs until an existing ancestor is found. If "/d" exists, "/d/Retired_x/a.tif" leaves
        // just "/d/Retired_x" to make; a later move into the same folder finds nothing missing.
        for (fs::path at = fs::path(move.target).parent_path(); !at.empty() && !fs::exists(at, ec);
             at = at.parent_path())
            missing.insert(missing.begin(), at);
        for (const fs::path& folder : missing) {
            if (!fs::create_directory(folder, ec)) {
                code = ec.value();
                why = "The folder " + folder.string() + " cannot be made: " + ec.message();
                undo();
                return false;
            }
            // Recorded only once created, so undo never tries to remove a folder that was there
            // before.
            made.push_back(folder);
        }
        for (;;) {
            const int failure =
                Mover() ? Mover()(move.source, move.target) : MoveFileSafely(move.source, move.target);
            if (failure == 0) break;
            // A busy file is tried again for as long as retry agrees; without a retry function it
            // fails at once.
            if ((failure == EBUSY || failure == ETXTBSY) && retry && retry(move.source)) continue;
            code = failure;
            why = failure == EBUSY || failure == ETXTBSY ? std::string("in use")
                                                         : move.source + ": " + std::strerror(failure);
            undo();
            return false;
        }
        // Added after success only, so undo skips the move that failed.
        done.push_back(&move);
    }
    return true;
}

// Call only after MoveRetiredFiles returned true, because the new references name the places the
// files were moved to.
void CommitRetirement(const CRetirePlan& plan) {
    for (const CRetirePlan::Page& entry : plan.pages) {
        entry.page->SetTitle(entry.newTitle);
        if (!entry.newReference.empty()) entry.page->SetImageFile(entry.newReference, true);
    }
}

CPageNode* FindOrCreateRetiredFolder(CTW2Doc1& doc) {
    CPageNode* root = doc.GetDocumentModel()->GetRoot();
    if (!root) return nullptr;
    for (const auto& child : root->GetChildPages())
        if (child->GetTitle() == "Retired Pages" && child->GetKind() == kFolderKind) return child.get();
    CPageNode* folder = nullptr;
    root->InsertNewPage(folder, kFolderKind, "Retired Pages", kInsertLastChild);
    return folder;
}
