// The kavotte command: one verb for each method of the automation interface, run on one object.
// It prints the method's code as 0x%08X with its text and exits 0 exactly when the code is 0.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "kavotte/MainInterface.h"

namespace {

// Exit status for a wrong command line, distinct from the 1 that Report returns for a failed
// method.
constexpr int kUsage = 2;

const char* const kUsageText =
    "usage: kavotte [--hkey KEY] [--password-stdin] VERB ARGUMENTS\n"
    "  saveas IN OUT TYPE ENCRYPTION\n"
    "  saveasex IN OUT TYPE ENCRYPTION SETTYPE [DATA]\n"
    "  errortext CODE\n"
    "  exportpagelist IN OUT      (OUT - writes to standard output)\n"
    "  previews IN FACTOR THRESHOLD\n"
    "  insert DOC1 PAGE POSITION DOC2\n"
    "  exportpagedims IN OUT\n"
    "  merge DOC1 DOC2\n"
    "  sethkey KEY\n"
    "TYPE: 1 tagged binary with the older TW2000 signature, 2 tagged binary (.zemFR and its kin), 3 line\n"
    "  format (.twd), 4 line format scrambled (TWENC), 5 annotation blocks (.twa), 6 ZEMML XML (.xml);\n"
    "  7-15 name kinds the library only reads (pointer, bid-set, zip, request and package files).\n"
    "ENCRYPTION 0-2099 (2011 for .zemFR), POSITION 1 before, 2 first child, 3 last child, 4 after.\n"
    "--password-stdin reads the documents' password from the first line of standard input.\n";

// Accepts a whole number within low to high and leaves value untouched on failure. Base 0 lets the
// prefix choose the base: "16" and "0x10" both give 16, while "010" gives 8.
bool ParseNumber(const char* text, long long low, long long high, long long& value) {
    if (!text || !*text) return false;
    // strtoll sets errno on overflow but does not clear it on success, so a stale error would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 0);
    // The end check refuses trailing characters, as in "12x", and also text without digits, where
    // end stays at the start.
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    value = v;
    return true;
}

// Returns the exit status so that a caller can print the message and leave in one statement.
int Usage(const std::string& why) {
    if (!why.empty()) std::cerr << "kavotte: " << why << "\n";
    std::cerr << kUsageText;
    return kUsage;
}

constexpr uint32_t kNotSupported = 0xE0000004, kFileNotFound = 0xE0010002, kRead = 0xE0010003,
                   kWrite = 0xE0010004;

// Why a file cannot be read, in the system's words; empty when it can.
std::string WhyNotReadable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return path + ": " + std::strerror(errno);
    // Opening a folder for reading succeeds on POSIX systems, so folders need this separate test
    // to be reported.
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    return folder ? path + ": " + std::strerror(EISDIR) : std::string();
}

// Why a file cannot be written where it is to go, in the system's words; empty when nothing is seen.
std::string WhyNotWritable(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // A bare name such as "out.twd" has no parent path; its folder is the current one.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return folder.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return folder.string() + ": " + std::strerror(ENOTDIR);
    if (::access(folder.c_str(), W_OK) != 0) return folder.string() + ": " + std::strerror(errno);
    // A failing stat is no obstacle here: the output may simply not exist yet.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path + ": " + std::strerror(EISDIR);
    struct statvfs vfs {};
    // f_bavail counts the blocks open to ordinary users, so space reserved for root does not hide
    // a full disk.
    if (::statvfs(folder.c_str(), &vfs) == 0 && vfs.f_bavail == 0)
        return folder.string() + ": " + std::strerror(ENOSPC);
    return {};
}

// A file the library only reads as a pointer to another document, or a package: named so, since the
// library's code for it says only that this is not supported.
std::string IndirectKind(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    // Keeps only the bytes really read: a short file is compared as it is, and one that cannot be
    // opened gives an empty start that matches no signature.
    const std::string start(head, static_cast<std::size_t>(in.gcount()));
    for (const char* signature : {"TWPTR", "TWDPT", "ZEMPT"})
        if (start.rfind(signature, 0) == 0)
            return path + " is a pointer file (" + signature +
                   "): it names another document; give that document";
    if (start.rfind("PK", 0) == 0) return path + " is a zip package: unpack it and give the document inside";
    return {};
}

// The reason behind a failed method, for the files the verb reads (inputs) and writes (outputs).
std::string Reason(uint32_t code, const std::vector<std::string>& inputs,
                   const std::vector<std::string>& outputs) {
    // The kind is tested before readability because a pointer file or package opens normally, and
    // the later tests would find nothing to say about it. The first finding wins; if there is
    // none, the code's own text stands alone.
    if (code == kNotSupported || code == kRead || code == 0xE0000002)
        for (const std::string& in : inputs)
            if (std::string kind = IndirectKind(in); !kind.empty()) return kind;
    if (code == kFileNotFound || code == kRead || code == kWrite)
        for (const std::string& in : inputs)
            if (std::string why = WhyNotReadable(in); !why.empty()) return why;
    // Inputs were already tried above for this code, so an unreadable input is named before an
    // output is looked at.
    if (code == kWrite)
        for (const std::string& out : outputs)
            if (std::string why = WhyNotWritable(out); !why.empty()) return why;
    return {};
}

// Prints the code line and turns the code into an exit status of 0 or 1, since a 32-bit code does
// not fit in one. The library allocates the text, so it goes back through kavotte_free_string.
int Report(IMainInterface* object, uint32_t code, const std::string& reason = {}, FILE* to = stdout) {
    char* text = object->GetErrorText(code);
    std::fprintf(to, "0x%08X %s%s\n", code, text ? text : "", reason.empty() ? "" : (": " + reason).c_str());
    kavotte_free_string(text);
    return code == 0 ? 0 : 1;
}

}  // namespace

// Takes the options, then the verb, then makes the object and runs one method on it. Most verbs
// record their files in inputs and outputs and fall through to the common Report at the end;
// errortext and a page list sent to standard output return on their own.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool passwordFromInput = false;
    bool hkeyGiven = false;
    long long hkey = 0;
    // Options count only before the verb: the first argument without a leading "--" ends the loop,
    // and later ones go to the verb as they are.
    while (!args.empty() && args.front().rfind("--", 0) == 0) {
        const std::string option = args.front();
        args.erase(args.begin());
        if (option == "--password-stdin") {
            passwordFromInput = true;
        } else if (option == "--hkey") {
            // The empty test must come first, as front() on an empty vector is undefined.
            if (args.empty() || !ParseNumber(args.front().c_str(), 0, UINT32_MAX, hkey))
                return Usage("--hkey needs a number from 0 to 0xFFFFFFFF");
            hkeyGiven = true;
            args.erase(args.begin());
        } else if (option == "--help") {
            std::cout << kUsageText;
            return 0;
        } else {
            return Usage("unknown option " + option);
        }
    }
    if (args.empty()) return Usage("");
    const std::string verb = args.front();
    args.erase(args.begin());
    auto count = [&](std::size_t low, std::size_t high) { return args.size() >= low && args.size() <= high; };
    // Indexes start after the verb. Past the end it gives null, which ParseNumber refuses and
    // which stands for an omitted DATA in saveasex. The pointers point into args, which must not
    // change from here on.
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i].c_str() : nullptr; };

    std::string password;
    if (passwordFromInput) {
        std::getline(std::cin, password);
        // Input with Windows line ends leaves a carriage return that would otherwise become part
        // of the password.
        if (!password.empty() && password.back() == '\r') password.pop_back();
    }

    IMainInterface* object = nullptr;
    const uint32_t created = kavotte_create(&object);
    if (created != KAVOTTE_S_OK) {
        std::fprintf(stderr, "kavotte: the library could not be started (0x%08X)\n", created);
        return 1;
    }
    // Gives the object back on every return below. In "return Report(object, ...)" the call
    // finishes before this destructor runs, so the object is still alive there.
    struct Release {
        IMainInterface* o;
        ~Release() { kavotte_release(o); }
    } release{object};
    if (!password.empty()) kavotte_set_password(object, password.c_str());
    uint32_t code = 0;
    if (hkeyGiven) object->SetHKEY(static_cast<uint32_t>(hkey), &code);

    // Wider than the int32_t parameters, so ParseNumber can check the range before the casts and
    // no value is cut off.
    long long a = 0, b = 0, c = 0;
    std::vector<std::string> inputs, outputs;
    // These lists only serve Reason; the methods get their file names through arg.
    auto in = [&](std::size_t i) {
        if (i < args.size()) inputs.push_back(args[i]);
    };
    auto out = [&](std::size_t i) {
        if (i < args.size()) outputs.push_back(args[i]);
    };
    // What the run has to say beyond its code (pages left without a preview, content a format did not
    // keep) comes before the code line.
    auto notes = [&] {
        if (char* text = kavotte_last_notes(object)) {
            std::fputs(text, stdout);
            kavotte_free_string(text);
        }
    };
    if (verb == "saveas") {
        if (!count(4, 4) || !ParseNumber(arg(2), INT32_MIN, INT32_MAX, a) ||
            !ParseNumber(arg(3), INT32_MIN, INT32_MAX, b))
            return Usage("saveas IN OUT TYPE ENCRYPTION");
        object->SaveAs(arg(0), arg(1), static_cast<int32_t>(a), static_cast<int32_t>(b), &code);
        notes();
        in(0);
        out(1);
    } else if (verb == "saveasex") {
        if (!count(5, 6) || !ParseNumber(arg(2), INT32_MIN, INT32_MAX, a) ||
            !ParseNumber(arg(3), INT32_MIN, INT32_MAX, b) || !ParseNumber(arg(4), INT32_MIN, INT32_MAX, c))
            return Usage("saveasex IN OUT TYPE ENCRYPTION SETTYPE [DATA]");
        object->SaveAsEx(arg(0), arg(1), static_cast<int32_t>(a), static_cast<int32_t>(b),
                         static_cast<int32_t>(c), arg(5), &code);
        notes();
        in(0);
        out(1);
    } else if (verb == "errortext") {
        // The range takes a code in signed or unsigned form: -536870911 and 0xE0000001 become the
        // same uint32_t.
        if (!count(1, 1) || !ParseNumber(arg(0), INT32_MIN, UINT32_MAX, a)) return Usage("errortext CODE");
        char* text = object->GetErrorText(static_cast<uint32_t>(a));
        std::printf("%s\n", text ? text : "");
        kavotte_free_string(text);
        // The code was only looked up here, not the result of a method, so the status is 0
        // whatever it was.
        return 0;
    } else if (verb == "exportpagelist") {
        if (!count(2, 2)) return Usage("exportpagelist IN OUT");
        // Recorded before the branch because the standard output path below makes its own report.
        in(0);
        if (args[1] != "-") {
            object->ExportPageList(arg(0), arg(1), &code);
            out(1);
        } else {
            // The list goes to standard output; the code line then goes to standard error.
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kavotte-list-XXXXXX";
            // mkstemp replaces the XXXXXX in place, so pattern afterwards holds the real file
            // name. It creates the file, and the descriptor is not needed since the library writes
            // by name.
            const int fd = ::mkstemp(pattern.data());
            if (fd < 0) {
                std::fprintf(stderr, "kavotte: no temporary file: %s\n", std::strerror(errno));
                return 1;
            }
            ::close(fd);
            object->ExportPageList(arg(0), pattern.c_str(), &code);
            // A failed export copies nothing, so standard output stays empty.
            if (code == 0) {
                std::ifstream list(pattern, std::ios::binary);
                std::cout << list.rdbuf();
                std::cout.flush();
            }
            ::unlink(pattern.c_str());
            // Standard error keeps the code line out of the list for a program reading standard
            // output.
            return Report(object, code, Reason(code, inputs, outputs), stderr);
        }
    } else if (verb == "previews") {
        if (!count(3, 3) || !ParseNumber(arg(1), INT32_MIN, INT32_MAX, a) ||
            !ParseNumber(arg(2), INT32_MIN, INT32_MAX, b))
            return Usage("previews IN FACTOR THRESHOLD");
        object->GeneratePreviewImages(arg(0), static_cast<int32_t>(a), static_cast<int32_t>(b), &code);
        in(0);
        notes();  // the pages that got no preview
    } else if (verb == "insert") {
        if (!count(4, 4) || !ParseNumber(arg(1), INT32_MIN, INT32_MAX, a) ||
            !ParseNumber(arg(2), INT32_MIN, INT32_MAX, b))
            return Usage("insert DOC1 PAGE POSITION DOC2");
        object->InsertDocument(arg(0), static_cast<int32_t>(a), static_cast<int32_t>(b), arg(3), &code);
        // DOC1 is read and then written in place, so it is listed as input and as output; merge
        // does the same.
        in(0);
        in(3);
        out(0);
    } else if (verb == "exportpagedims") {
        if (!count(2, 2)) return Usage("exportpagedims IN OUT");
        object->ExportPageDimensions(arg(0), arg(1), &code);
        in(0);
        out(1);
    } else if (verb == "merge") {
        if (!count(2, 2)) return Usage("merge DOC1 DOC2");
        object->MergeDocuments(arg(0), arg(1), &code);
        in(0);
        in(1);
        out(0);
    } else if (verb == "sethkey") {
        if (!count(1, 1) || !ParseNumber(arg(0), 0, UINT32_MAX, a)) return Usage("sethkey KEY");
        object->SetHKEY(static_cast<uint32_t>(a), &code);
    } else {
        // Reached only after the object was made, so a library that cannot start is reported
        // before an unknown verb.
        return Usage("unknown verb " + verb);
    }
    // With code 0 none of Reason's tests applies, so no file is opened and the line carries just
    // the code and its text.
    return Report(object, code, Reason(code, inputs, outputs));
}
