// Which desktop program opens a kind of file, found in desktop entries and mimeapps lists the test writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "model/document/ExternalLauncher.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Points the desktop's lookup folders into a fresh folder for the test, and puts them back after.
class DesktopFolders {
public:
    // Starts from an empty tree, so entries written by an earlier test cannot be found by this
    // one. The folders are made here because Write opens a stream, and a stream creates no missing
    // directories.
    DesktopFolders() : root(zem::testing::TestEnvironment::TempFolder() / "desktop") {
        fs::remove_all(root);
        for (const char* d : {"config", "sysconfig", "data/applications", "sysdata/applications"})
            fs::create_directories(root / d);
        Set("XDG_CONFIG_HOME", root / "config");
        Set("XDG_CONFIG_DIRS", root / "sysconfig");
        Set("XDG_DATA_HOME", root / "data");
        Set("XDG_DATA_DIRS", root / "sysdata");
    }
    // A variable that was not set before is removed again instead of being left as an empty
    // string.
    ~DesktopFolders() {
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // Replaces a file of the same name. The temporary stream closes at the end of the statement,
    // so the text is on disk before the next lookup.
    void Write(const fs::path& relative, const std::string& text) { std::ofstream(root / relative) << text; }
    fs::path root;

private:
    void Set(const char* name, const fs::path& value) {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        const char* old = std::getenv(name);
        saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        setenv(name, value.c_str(), 1);
    }
    std::map<std::string, std::optional<std::string>> saved;
};

// The closing action group carries an Exec of its own, so a reader that does not stop at the end
// of the main group would pick up "other" as the program.
std::string Entry(const std::string& exec, const std::string& types, bool hidden = false) {
    return "[Desktop Entry]\nType=Application\nName=X\nExec=" + exec + "\nMimeType=" + types + "\n" +
           (hidden ? "Hidden=true\n" : "") + "[Desktop Action New]\nExec=other %f\n";
}

// Only RunProgram is replaced: OpenWith still does its own lookup, but no process starts. Program
// and arguments are joined with "|", which keeps an argument containing spaces recognisable as
// one.
class RecordingLauncher : public CDesktopLauncher {
public:
    bool RunProgram(const CString& program, const std::vector<CString>& arguments) override {
        std::string line = program.str();
        for (const CString& a : arguments) line += "|" + a.str();
        runs.push_back(line);
        return true;
    }
    std::vector<std::string> runs;
};

}  // namespace

TEST(DesktopHandler, TheDefaultOfTheListsComesFirstThenAnyEntryThatTakesTheType) {
    DesktopFolders desktop;
    EXPECT_TRUE(DesktopEntryForMimeType("text/csv").IsEmpty());

    desktop.Write("sysdata/applications/aaa-viewer.desktop", Entry("viewer %U", "text/plain;text/csv;"));
    desktop.Write("sysdata/applications/hidden.desktop", Entry("hidden %f", "text/csv;", true));
    // No mimeapps list exists yet, so the match comes from the MimeType line, where text/csv is
    // the second type. The hidden entry names the type too but is not chosen.
    EXPECT_EQ(fs::path(DesktopEntryForMimeType("text/csv").str()).filename(), "aaa-viewer.desktop");
    EXPECT_TRUE(DesktopEntryForMimeType("image/tiff").IsEmpty());

    // The user's choice wins; a default naming an entry that does not exist is passed over.
    desktop.Write("data/applications/sheets.desktop", Entry("sheets --edit %f", "application/x-other;"));
    // sheets.desktop does not declare text/csv itself, so it can be found only through the default
    // list, after gone.desktop has been skipped.
    desktop.Write("config/mimeapps.list",
                  "[Added Associations]\ntext/csv=hidden.desktop;\n"
                  "[Default Applications]\ntext/csv=gone.desktop;sheets.desktop;\n");
    EXPECT_EQ(DesktopEntryForMimeType("text/csv").str(),
              (desktop.root / "data/applications/sheets.desktop").string());
    // An id that would lead out of the applications folders is no entry.
    desktop.Write("config/mimeapps.list",
                  "[Default Applications]\ntext/csv=../applications/sheets.desktop;\n");
    // The path in the list does lead to an existing entry, so the refusal comes from the form of
    // the id. The search then falls back to the MimeType match.
    EXPECT_EQ(fs::path(DesktopEntryForMimeType("text/csv").str()).filename(), "aaa-viewer.desktop");
}

TEST(DesktopHandler, TheExecLineBecomesAnArgumentVectorWithTheFile) {
    DesktopFolders desktop;
    struct Case {
        const char* exec;
        const char* command;
    };
    // The file name has a space, which must stay inside one argument, and becomes %20 only if the
    // program takes a URL... %i, %c and %k vanish, %% gives a single percent sign, and a line
    // without a file code, like the last, gets the file appended.
    const Case cases[] = {
        {"gnumeric %F", "gnumeric|/j/Info 1.csv"},
        {"\"/opt/my sheets/run\" --new %f", "/opt/my sheets/run|--new|/j/Info 1.csv"},
        {"view %U", "view|file:///j/Info 1.csv"},
        {"edit --icon %i %c %k", "edit|--icon|/j/Info 1.csv"},
        {"calc --percent=100%% \"a \\\"b\\\";c\"", "calc|--percent=100%|a \"b\";c|/j/Info 1.csv"},
    };
    for (const Case& c : cases) {
        desktop.Write("data/applications/t.desktop", Entry(c.exec, "text/csv;"));
        std::string line;
        for (const CString& w :
             DesktopEntryCommand((desktop.root / "data/applications/t.desktop").c_str(), "/j/Info 1.csv"))
            line += (line.empty() ? "" : "|") + w.str();
        EXPECT_EQ(line, c.command) << c.exec;
    }
}

TEST(DesktopHandler, OpenWithStartsTheProgramOfTheTypeOrSaysNoneDid) {
    DesktopFolders desktop;
    RecordingLauncher launcher;
    // With no entry for the type, OpenWith reports failure and never reaches RunProgram.
    EXPECT_FALSE(launcher.OpenWith("/j/Info.csv", "text/csv"));
    EXPECT_TRUE(launcher.runs.empty());
    desktop.Write("sysdata/applications/sheets.desktop", Entry("sheets %f", "text/csv;"));
    EXPECT_TRUE(launcher.OpenWith("/j/Info.csv", "text/csv"));
    EXPECT_EQ(launcher.runs, std::vector<std::string>{"sheets|/j/Info.csv"});
}
