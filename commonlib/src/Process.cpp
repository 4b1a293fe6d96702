/*
 * Splits a command line into words, starts a program from such words and lists the names of
 * running programs. The words that SplitCommandLine returns have the form SpawnProgram takes, with
 * the program first. SpawnProgram returns as soon as the child is started and leaves waiting for
 * it to the caller. RunningProgramNames is separate and reads /proc afresh on each call.
 */
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Internal.h"

extern char** environ;

namespace tolvane::internal {

// An unclosed quote gives nullopt, while a blank line gives an empty list, which SpawnProgram
// refuses with ENOENT. The line a "b c" "" gives three words: a, then b c, then an empty one.
std::optional<std::vector<std::string>> SplitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // A backslash is special just before a double quote; elsewhere it is an ordinary
        // character, so C:\dir keeps it. The extra step over the quote keeps it from toggling the
        // quoted state.
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            word += '"';
            inWord = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;  // "" is an empty argument
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inWord) words.push_back(word);
    return words;
}

long SpawnProgram(const std::vector<std::string>& argv, const std::string& folder) {
    if (argv.empty() || argv[0].empty()) {
        errno = ENOENT;
        return -1;
    }
    // These pointers borrow the strings of argv, which must stay unchanged until the spawn call
    // returns. The null pointer marks the end of the list.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets the standard three descriptors and nothing else of ours.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // Nor our blocked or ignored signals: the program starts with the system's defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without these flags posix_spawnp would ignore the two signal sets given above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number instead of setting errno. It is copied after the
    // cleanup calls, so that they cannot overwrite what the caller reads.
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

namespace {

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Gives one name per process, so a program running twice appears twice. A process that ends during
// the scan yields no name and is left out.
std::vector<std::string> RunningProgramNames() {
    std::vector<std::string> names;
    DIR* proc = opendir("/proc");
    if (!proc) return names;
    while (dirent* entry = readdir(proc)) {
        const char* id = entry->d_name;
        // Process folders are named by digits alone; entries such as self or meminfo are passed
        // over.
        if (!*id || std::strspn(id, "0123456789") != std::strlen(id)) continue;
        std::string base = std::string("/proc/") + id;
        char target[4096];
        ssize_t length = readlink((base + "/exe").c_str(), target, sizeof target - 1);
        std::string name;
        if (length > 0) {
            name = BaseName(std::string(target, static_cast<size_t>(length)));
            // Linux adds this ending to the link when the program file was removed or replaced
            // while running; cutting it keeps the name comparable.
            const std::string deleted = " (deleted)";
            if (name.size() > deleted.size() && name.ends_with(deleted))
                name.resize(name.size() - deleted.size());
        } else {
            // Another user's process: its first argument names the program.
            std::ifstream cmdline(base + "/cmdline", std::ios::binary);
            std::string first;
            // Arguments in cmdline are separated by null bytes, so this reads the first one.
            // Kernel threads have an empty cmdline and get their name from comm below.
            std::getline(cmdline, first, '\0');
            name = BaseName(first);
            if (name.empty()) {
                std::ifstream comm(base + "/comm");
                std::getline(comm, name);
            }
        }
        if (!name.empty()) names.push_back(name);
    }
    closedir(proc);
    return names;
}

}  // namespace tolvane::internal
