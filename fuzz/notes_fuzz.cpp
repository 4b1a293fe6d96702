// Note texts and the text-shortcut file on any bytes: the note body becomes rich text whose braces balance,
// the shortcut file's templates are read, expanded and listed, and no "<file>" shortcut reads a file outside
// the TextTemplates folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "markup/NoteText.h"

namespace {
// What the file beside the folder holds; found in an expansion whose input did not hold it, it was read.
const std::string kSecret = "SECRET-7f3a9c1e";

std::string Temp(const char* suffix) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/notes_fuzz_" + std::to_string(::getpid()) + suffix;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const std::string home = Temp("_home");
    std::filesystem::create_directories(home);
    ::setenv("ZEMBRIX_HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    // A file beside the folder that no shortcut may read.
    std::ofstream(home + "/secret.txt") << kSecret;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The body: every brace of the texts escaped, so the groups balance.
    const std::string rtf =
        BuildNoteBodyRtf(text, {{text.substr(0, size / 2), "12/24/2026", text.substr(size / 2)}});
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
        if (depth < 0) std::abort();
    }
    if (depth != 0) std::abort();
    const int caret = static_cast<int>(size % (text.size() + 1));
    const int start = WordStartBeforeCaret(text, caret);
    if (start < 0 || start > caret) std::abort();

    // The same bytes as the shortcut file.
    std::filesystem::create_directories(TextTemplatesFolder());
    {
        std::ofstream out(ShortcutFilePath(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
    }
    const CString tmpl = DefaultShortcutTemplate();
    for (const CString& line : ShortcutPickerLines(tmpl)) (void)line;
    for (const char* word : {"asap", "<file>../secret.txt", "<file>/etc/passwd", "x"}) {
        const CString expanded = ExpandTextShortcut(word, tmpl);
        if (text.find(kSecret) == std::string::npos && expanded.str().find(kSecret) != std::string::npos)
            std::abort();
    }
    std::size_t at = 0;
    for (int n = 0; n < 8 && at < text.size(); ++n) {
        const std::size_t end = text.find_first_of("=\r\n", at);
        const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (text.find(kSecret) == std::string::npos &&
            ExpandTextShortcut(CString(word.c_str()), tmpl).str().find(kSecret) != std::string::npos)
            std::abort();
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return 0;
}
