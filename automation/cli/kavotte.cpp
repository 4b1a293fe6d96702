// The kavotte command: one verb for each method of the automation interface, run on one object.
// It prints the method's code as 0x%08X with its text and exits 0 exactly when the code is 0.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "kavotte/MainInterface.h"

namespace {

constexpr int kUsage = 2;

const char* const kUsageText =
    "usage: kavotte [--hkey KEY] [--password-stdin] VERB ARGUMENTS\n"
    "  saveas IN OUT TYPE ENCRYPTION\n"
    "  saveasex IN OUT TYPE ENCRYPTION SETTYPE [DATA]\n"
    "  errortext CODE\n"
    "  exportpagelist IN OUT\n"
    "  previews IN FACTOR THRESHOLD\n"
    "  insert DOC1 PAGE POSITION DOC2\n"
    "  exportpagedims IN OUT\n"
    "  merge DOC1 DOC2\n"
    "  sethkey KEY\n"
    "TYPE 1-15, ENCRYPTION 0-2099 (2011 for .zemFR), POSITION 1 before, 2 first child, 3 last child, 4 "
    "after.\n"
    "--password-stdin reads the documents' password from the first line of standard input.\n";

bool ParseNumber(const char* text, long long low, long long high, long long& value) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 0);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    value = v;
    return true;
}

int Usage(const std::string& why) {
    if (!why.empty()) std::cerr << "kavotte: " << why << "\n";
    std::cerr << kUsageText;
    return kUsage;
}

int Report(IMainInterface* object, uint32_t code) {
    char* text = object->GetErrorText(code);
    std::printf("0x%08X %s\n", code, text ? text : "");
    kavotte_free_string(text);
    return code == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool passwordFromInput = false;
    bool hkeyGiven = false;
    long long hkey = 0;
    while (!args.empty() && args.front().rfind("--", 0) == 0) {
        const std::string option = args.front();
        args.erase(args.begin());
        if (option == "--password-stdin") {
            passwordFromInput = true;
        } else if (option == "--hkey") {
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
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i].c_str() : nullptr; };

    std::string password;
    if (passwordFromInput) {
        std::getline(std::cin, password);
        if (!password.empty() && password.back() == '\r') password.pop_back();
    }

    IMainInterface* object = nullptr;
    const uint32_t created = kavotte_create(&object);
    if (created != KAVOTTE_S_OK) {
        std::fprintf(stderr, "kavotte: the library could not be started (0x%08X)\n", created);
        return 1;
    }
    struct Release {
        IMainInterface* o;
        ~Release() { kavotte_release(o); }
    } release{object};
    if (!password.empty()) kavotte_set_password(object, password.c_str());
    uint32_t code = 0;
    if (hkeyGiven) object->SetHKEY(static_cast<uint32_t>(hkey), &code);

    long long a = 0, b = 0, c = 0;
    if (verb == "saveas") {
        if (!count(4, 4) || !ParseNumber(arg(2), INT32_MIN, INT32_MAX, a) ||
            !ParseNumber(arg(3), INT32_MIN, INT32_MAX, b))
            return Usage("saveas IN OUT TYPE ENCRYPTION");
        object->SaveAs(arg(0), arg(1), static_cast<int32_t>(a), static_cast<int32_t>(b), &code);
    } else if (verb == "saveasex") {
        if (!count(5, 6) || !ParseNumber(arg(2), INT32_MIN, INT32_MAX, a) ||
            !ParseNumber(arg(3), INT32_MIN, INT32_MAX, b) || !ParseNumber(arg(4), INT32_MIN, INT32_MAX, c))
            return Usage("saveasex IN OUT TYPE ENCRYPTION SETTYPE [DATA]");
        object->SaveAsEx(arg(0), arg(1), static_cast<int32_t>(a), static_cast<int32_t>(b),
                         static_cast<int32_t>(c), arg(5), &code);
    } else if (verb == "errortext") {
        if (!count(1, 1) || !ParseNumber(arg(0), INT32_MIN, UINT32_MAX, a)) return Usage("errortext CODE");
        char* text = object->GetErrorText(static_cast<uint32_t>(a));
        std::printf("%s\n", text ? text : "");
        kavotte_free_string(text);
        return 0;
    } else if (verb == "exportpagelist") {
        if (!count(2, 2)) return Usage("exportpagelist IN OUT");
        object->ExportPageList(arg(0), arg(1), &code);
    } else if (verb == "previews") {
        if (!count(3, 3) || !ParseNumber(arg(1), INT32_MIN, INT32_MAX, a) ||
            !ParseNumber(arg(2), INT32_MIN, INT32_MAX, b))
            return Usage("previews IN FACTOR THRESHOLD");
        object->GeneratePreviewImages(arg(0), static_cast<int32_t>(a), static_cast<int32_t>(b), &code);
    } else if (verb == "insert") {
        if (!count(4, 4) || !ParseNumber(arg(1), INT32_MIN, INT32_MAX, a) ||
            !ParseNumber(arg(2), INT32_MIN, INT32_MAX, b))
            return Usage("insert DOC1 PAGE POSITION DOC2");
        object->InsertDocument(arg(0), static_cast<int32_t>(a), static_cast<int32_t>(b), arg(3), &code);
    } else if (verb == "exportpagedims") {
        if (!count(2, 2)) return Usage("exportpagedims IN OUT");
        object->ExportPageDimensions(arg(0), arg(1), &code);
    } else if (verb == "merge") {
        if (!count(2, 2)) return Usage("merge DOC1 DOC2");
        object->MergeDocuments(arg(0), arg(1), &code);
    } else if (verb == "sethkey") {
        if (!count(1, 1) || !ParseNumber(arg(0), 0, UINT32_MAX, a)) return Usage("sethkey KEY");
        object->SetHKEY(static_cast<uint32_t>(a), &code);
    } else {
        return Usage("unknown verb " + verb);
    }
    return Report(object, code);
}
