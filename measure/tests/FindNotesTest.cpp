#include <gtest/gtest.h>

#include <ctime>

#include "measure/FindNotes.h"
#include "measure/tests/NotesFixture.h"
#include "model/library/DocumentModel.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"

using namespace measure;
using namespace measure_test;

namespace {

// Page 1: note N1 by Ann ("check the Door"), a text "Door 3", an attachment door.pdf.
// Page 2: note N2 by Bob ("window sill"), Cy's reply "see Door schedule".
// Page 3: nothing.  Page 4: note N3 by Ann::ELEC Electrical ("lights").
struct NotesDocument {
    CDocumentModel model;
    std::vector<CPageNode*> pages;
    CEntity *n1, *text, *attachment, *n2, *reply, *n3;
    NotesDocument() {
        CPageNode* root = model.CreateRoot();
        for (int i = 1; i <= 4; ++i) {
            CPageNode* position = nullptr;
            CPageNode* p =
                root->InsertNewPage(position, kPageKind, "Sheet " + std::to_string(i), kInsertLastChild);
            p->AddLayer("Notes", true, 0);
            pages.push_back(p);
        }
        CLayer* l1 = pages[0]->GetLayerAt(3);
        n1 = AddNote(l1, "N1", "Ann::ARCH Architectural", "check the Door", "01/02/25, 10:00");
        text = AddText(l1, kText, "Door 3");
        attachment = AddAttachment(l1, "specs/door.pdf");
        CLayer* l2 = pages[1]->GetLayerAt(3);
        n2 = AddNote(l2, "N2", "Bob::STRU Structural", "window sill", "01/02/25, 11:00");
        reply = AddReply(l2, n2, "Cy::ARCH", "see Door schedule", "01/03/25, 09:00");
        n3 = AddNote(pages[3]->GetLayerAt(3), "N3", "Ann::ELEC Electrical", "lights", "01/04/25, 08:00");
    }
};

CNoteSearch Word(const std::string& w, bool notes = true, bool attachments = true, bool texts = false) {
    CNoteSearch s;
    s.notes = notes;
    s.attachments = attachments;
    s.texts = texts;
    s.wordOn = true;
    s.word = w;
    return s;
}

}  // namespace

TEST(FindNotes, TheRepeatKeyWalksTheHitsInPageOrderAndWrapsToTheTop) {
    NotesDocument d;
    CLastFound last;
    const CNoteSearch s = Word("Door", true, true, true);
    CPageNode* page = nullptr;
    // The reply leads to its note; the next search goes on after the reply, and then wraps.
    std::vector<CEntity*> shown;
    std::vector<CPageNode*> current{d.pages[0]};
    for (int i = 0; i < 5; ++i) {
        CEntity* hit = FindNote(d.pages, current.back(), last, s, 0, &page);
        shown.push_back(hit);
        current.push_back(page);
    }
    // door.pdf is not "Door": case counts.
    EXPECT_EQ(shown, (std::vector<CEntity*>{d.n1, d.text, d.n2, d.n1, d.text}));
    EXPECT_EQ(current[3], d.pages[1]);
    EXPECT_EQ(last.entity, d.text);
}

TEST(FindNotes, WordsRespectCaseAndTextsNeedTheWord) {
    NotesDocument d;
    struct Case {
        CNoteSearch search;
        std::vector<CEntity*> hits;
    } cases[] = {
        {Word("door"), {d.attachment}},  // the notes have "Door" only in capitals
        {Word("door", false, true), {d.attachment}},
        {Word("Ann"), {d.n1, d.n3}},  // the author's name counts, its discipline does not
        {Word("ARCH"), {}},
        {Word("3", false, false, true), {d.text}},
        {Word("", false, false, true), {d.text}},
    };
    for (const Case& c : cases) {
        CLastFound last;
        std::vector<CEntity*> hits;
        for (CEntity* hit = FindNote(d.pages, d.pages[0], last, c.search, 0); hit && hits.size() < 6;
             hit = FindNote(d.pages, d.pages[0], last, c.search, 0)) {
            if (!hits.empty() && hit == hits.front()) break;
            hits.push_back(hit);
        }
        EXPECT_EQ(hits, c.hits) << c.search.word;
    }
}

TEST(FindNotes, AMoveToAnotherPageStartsThereAndNothingFoundClearsTheLastHit) {
    NotesDocument d;
    CLastFound last;
    const CNoteSearch s;  // notes and attachments, no filter
    EXPECT_EQ(FindNote(d.pages, d.pages[0], last, s, 0), d.n1);
    // The user went to page 3: the search starts at its top and finds page 4's note.
    EXPECT_EQ(FindNote(d.pages, d.pages[2], last, s, 0), d.n3);
    CLastFound none;
    EXPECT_EQ(FindNote(d.pages, d.pages[0], none, Word("nowhere"), 0), nullptr);
    EXPECT_EQ(none.entity, nullptr);
}

TEST(FindNotes, TheTimeWindowAndTheDisciplinesFilterNotesAndReplies) {
    NotesDocument d;
    std::tm tm{};
    tm.tm_year = 125;
    tm.tm_mon = 0;
    tm.tm_mday = 3;
    tm.tm_hour = 9;
    tm.tm_min = 30;
    tm.tm_isdst = -1;
    const long long now = std::mktime(&tm);  // 01/03/25 09:30
    CNoteSearch recent;
    recent.timeOn = true;
    recent.minutes = 60;
    recent.attachments = false;  // attachments have no age
    CLastFound last;
    // Only Cy's reply is younger than an hour; it leads to Bob's note.
    EXPECT_EQ(FindNote(d.pages, d.pages[0], last, recent, now), d.n2);
    EXPECT_EQ(last.entity, d.reply);

    CNoteSearch electrical;
    electrical.attachments = false;
    electrical.disciplines = {"ELEC Electrical"};
    CLastFound from;
    EXPECT_EQ(FindNote(d.pages, d.pages[0], from, electrical, 0), d.n3);
}

TEST(FindNotes, DisciplineNumbersReadTheirLinesAndAMissingFileIsReported) {
    using zem::testing::TestEnvironment;
    const auto file = TestEnvironment::ProgramFolder() / "Disciplines.txt";
    zem::testing::WriteFile(file,
                            "[Disciplines]\nDiscipline01=ARCH Architectural\nDiscipline02=STRU "
                            "Structural\nDiscipline03=ELEC Electrical\n");
    std::string problem;
    EXPECT_EQ(ReadDisciplineNames(file.string(), "0,2", problem),
              (std::vector<std::string>{"ARCH Architectural", "ELEC Electrical"}));
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(ReadDisciplineNames((file.parent_path() / "none.txt").string(), "0", problem).empty());
    EXPECT_NE(problem.find("was not found"), std::string::npos);

    // The repeat key with a discipline filter but no file: the filter is off, not matching everything.
    WriteProfileInt("Search Notes", "With Discipline", 1);
    WriteProfileString("Search Notes", "Discipline List", "2");
    problem.clear();
    const CNoteSearch s = ReadFindNextSettings((file.parent_path() / "none.txt").string(), problem);
    EXPECT_TRUE(s.disciplines.empty());
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(DisciplineCode("<none>"), "");
    EXPECT_EQ(DisciplineCode("MECHANICAL x"), "MECH");
}
