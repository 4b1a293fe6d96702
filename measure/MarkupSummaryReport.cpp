/*
 * Turns a document's markup into one HTML string, appended from top to bottom in a single pass
 * over the pages, their layers and the layers' entities. A note is filtered together with its
 * replies, while the counts behind the summaries take in entities of type 1 to 18 whether or not
 * they were listed. Page and layer headings are held back until something below them has to be
 * written. The filter calls the functions in CMarkupSummaryServices without testing them, so
 * MissingFilterService must have returned an empty string for the same filters and services before
 * BuildMarkupSummaryReport is called.
 */
#include "measure/MarkupSummaryReport.h"

#include <array>
#include <cstdio>

#include "foundation/security/DigitalSignature.h"
#include "measure/FindNotes.h"
#include "model/document/PageViewData.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"

namespace measure {

namespace {

using Counts = std::array<int, 19>;  // by entity type 1 to 18

// The first note that holds this mark becomes the report's opening block; the mark itself is cut
// out before the text is shown.
constexpr const char* kHeaderMark = "<Report Header>";

// Each value replaces the leftmost "%s" still in the text, so the arguments follow the order of
// the markers. With fewer than three markers the loop ends early and the spare arguments, empty by
// default, go unused. Nothing is escaped here: document text has to be escaped by the caller.
std::string Format(const char* format, const std::string& a, const std::string& b = {},
                   const std::string& c = {}) {
    std::string out(format);
    for (const std::string* v : {&a, &b, &c}) {
        const size_t at = out.find("%s");
        if (at == std::string::npos) break;
        out.replace(at, 2, *v);
    }
    return out;
}

// The search goes on behind the inserted text, so a replacement that contains `from` ends: "\r\n"
// becomes "<br>\r\n" once, not for ever. `from` must not be empty, since an empty string is found
// at every position.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A note's text: escaped first, then its typed "\n" markers become line breaks.
std::string NoteText(const std::string& text) {
    return ReplaceAll(HtmlEscape(text), "\\n", "<br>\n");
}

// The time is shown in the machine's local zone. The format goes to strftime whole, so it may
// carry HTML around its conversions.
std::string TimeText(const char* format, std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[128];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// The table sets the order of the rows, which is not that of the type numbers. A type with no
// entities gets no row; twelve texts give " 12 Texts<br>".
void WriteEntityCounts(std::string& out, const Counts& n) {
    static const std::pair<int, const char*> kLines[] = {{kNote, "Notes"},
                                                         {kNoteReply, "Note References"},
                                                         {kAttachment, "Attachments"},
                                                         {15, "Sketch Lines"},
                                                         {16, "Highlighter Lines"},
                                                         {18, "Arrows"},
                                                         {kText, "Texts"},
                                                         {14, "Image Overlays"},
                                                         {10, "Rectangular Hotspots"},
                                                         {11, "Round Hotspots"},
                                                         {12, "Labeled Hotspots"},
                                                         {13, "Polyline Hotspots"},
                                                         {1, "Lines"},
                                                         {2, "Polylines"},
                                                         {9, "Rectangles"},
                                                         {3, "Arcs"},
                                                         {5, "Points"},
                                                         {kSymbol, "Counting Symbols"}};
    for (const auto& [type, name] : kLines) {
        if (n[size_t(type)] <= 0) continue;
        char buf[96];
        std::snprintf(buf, sizeof buf, "\t\t\t%3d %s<br>\r\n", n[size_t(type)], name);
        out += buf;
    }
}

// The callers use the total only to decide whether a summary block is worth writing.
int Sum(const Counts& n) {
    int s = 0;
    for (int v : n) s += v;
    return s;
}

const CActionBlock* ActionOf(const CEntity& e) {
    return static_cast<const CActionBlock*>(e.GetBlock(kActionBlock));
}

// An author is stored as name, "::" and discipline, so "user::ELEC" gives "ELEC". Without the
// separator, or without an action block, the result is empty.
std::string DisciplineOf(const CActionBlock* a) {
    if (!a) return {};
    const size_t at = a->GetAuthor().find("::");
    return at == std::string::npos ? std::string() : a->GetAuthor().substr(at + 2);
}

// The note and its replies are judged as one thread: a fitting reply brings its note into the
// report, and a failing thread is left out as a whole. The word, discipline and time tests that
// are switched on must all pass.
bool NoteMatchesFilter(const CEntity& note, const CPageNode& page, const CMarkupSummaryFilters& f,
                       const CMarkupSummaryServices& services, std::time_t now) {
    std::vector<CEntity*> replies;
    page.CollectNoteReplies(&note, replies);
    // The note comes first, then its replies. Entries may be null for entities without an action
    // block, which is why the loops below allow for it.
    std::vector<const CActionBlock*> actions{ActionOf(note)};
    for (const CEntity* r : replies) actions.push_back(ActionOf(*r));
    if (f.wordOn && !f.word.empty()) {
        std::string joined;
        for (const CActionBlock* a : actions)
            if (a) joined += a->GetAuthorName() + a->GetText();
        if (!services.matchFilterTerms(joined, f.word)) return false;
    }
    // Here an empty list lets every note through; MissingFilterService turns that case down
    // beforehand. One matching discipline is enough, and each chosen name is cut to its code first
    // because the authors are compared by code.
    if (f.disciplineOn && !f.disciplines.empty()) {
        std::string joined;
        for (const CActionBlock* a : actions) joined += DisciplineOf(a);
        bool one = false;
        for (const std::string& name : f.disciplines)
            if (services.matchFilterTerms(joined, DisciplineCode(name))) {
                one = true;
                break;
            }
        if (!one) return false;
    }
    // A span that parses to less than one minute leaves the time test off, just as an unticked
    // filter does.
    const int minutes = f.timeOn ? services.parseTimeSpanMinutes(f.span) : 0;
    if (minutes >= 1) {
        bool young = false;
        for (const CActionBlock* a : actions) {
            if (!a) continue;
            std::tm tm{};
            const std::string& d = a->GetDate();
            // Dates are text such as "03/07/24, 16:05", month first and 15 characters long. An
            // entry that is shorter or does not yield all five numbers is passed over, so a thread
            // with no readable date fails the time test.
            if (d.size() < 15 || std::sscanf(d.c_str(), "%2d/%2d/%2d, %2d:%2d", &tm.tm_mon, &tm.tm_mday,
                                             &tm.tm_year, &tm.tm_hour, &tm.tm_min) != 5)
                continue;
            // struct tm counts months from 0 and years from 1900: "03/07/24" becomes month 2 and
            // year 124, that is March 2024. The -1 lets mktime work out whether daylight saving
            // time applied on that day.
            tm.tm_mon -= 1;
            tm.tm_year += 100;
            tm.tm_isdst = -1;
            const std::time_t stamp = std::mktime(&tm);
            // Whole minutes are compared. For a span of 60, an age of 3599 seconds gives 59 and
            // passes, while 3600 gives 60 and does not. A stamp later than `now` gives a negative
            // age or zero and passes.
            if ((now - stamp) / 60 < minutes) {
                young = true;
                break;
            }
        }
        if (!young) return false;
    }
    return true;
}

// The document's first note whose text holds the header mark.
const CEntity* FindHeaderNote(const std::vector<CPageNode*>& pages) {
    for (const CPageNode* page : pages)
        for (const auto& item : page->GetItems())
            if (const auto* layer = dynamic_cast<const CLayer*>(item.get()))
                for (const auto& e : layer->GetEntities())
                    if (e->GetType() == kNote)
                        if (const CActionBlock* a = ActionOf(*e);
                            a && a->GetText().find(kHeaderMark) != std::string::npos)
                            return e.get();
    return nullptr;
}

// Gives the text that follows the layer's name in its heading: "Not Secured" without a signature,
// else the time of signing and, where the signature records it, the user.
std::string SecurityMark(const CLayer& layer) {
    std::string mark = "<span style='mso-spacerun:yes'>";
    // The two bytes are a no-break space in UTF-8; a browser would fold ordinary blanks into one.
    for (int i = 0; i < 8; ++i) mark += "\xC2\xA0";
    mark += "</span>";
    const CDigitalSignature* signature = layer.GetSignature();
    if (!signature) return mark + "Not Secured";
    mark += TimeText("Secured  %B %d, %Y  %H:%M:%S", static_cast<std::time_t>(signature->GetTimeStamp()));
    const std::string other = signature->GetField(SIG_FIELD_OTHER_INFO);
    const size_t by = other.find("by user: ");
    // The cut starts at the found words, so "by user: " stays in the text as the lead-in to the
    // name.
    if (by != std::string::npos) mark += " " + HtmlEscape(other.substr(by));
    return mark;
}

}  // namespace

// One instance for the whole program, made at the first call and handed out by reference, so
// functions filled in at one place are seen by later callers. Until then its members are empty.
CMarkupSummaryServices& MarkupSummaryServices() {
    static CMarkupSummaryServices services;
    return services;
}

// Where nothing is stored, every kind of content is on and every filter is off.
CMarkupSummaryFilters ReadStoredSummaryFilters() {
    const char* s = "MarkUp Summary Filters";
    CMarkupSummaryFilters f;
    f.notes = GetProfileInt(s, "Notes", 1) != 0;
    f.attachments = GetProfileInt(s, "Attachments", 1) != 0;
    f.text = GetProfileInt(s, "Text", 1) != 0;
    f.annotations = GetProfileInt(s, "Annotations", 1) != 0;
    f.header = GetProfileInt(s, "Header", 1) != 0;
    f.wordOn = GetProfileInt(s, "With Word", 0) != 0;
    f.word = GetProfileString(s, "Word", "").str();
    f.timeOn = GetProfileInt(s, "Since", 0) != 0;
    f.span = GetProfileString(s, "In The Last", "1 day").str();
    // The chosen names live only in the dialog: stored choices bring none.
    f.disciplineOn = GetProfileInt(s, "With Discipline", 0) != 0;
    return f;
}

// Only the first obstacle is reported. The tests mirror NoteMatchesFilter: a word filter with an
// empty word counts as off there and so needs no service here.
std::string MissingFilterService(const CMarkupSummaryFilters& f, const CMarkupSummaryServices& services) {
    if (f.wordOn && !f.word.empty() && !services.matchFilterTerms)
        return "The word filter of the MarkUp Summary Report is not available yet: no report was written.";
    if (f.disciplineOn && !services.matchFilterTerms)
        return "The discipline filter of the MarkUp Summary Report is not available yet: no report was "
               "written.";
    // Choices from ReadStoredSummaryFilters always end here when the discipline filter is on and
    // the matching service is present, because they carry no names.
    if (f.disciplineOn && f.disciplines.empty())
        return "No disciplines were chosen for the discipline filter: no report was written.";
    if (f.timeOn && !services.parseTimeSpanMinutes)
        return "The time filter of the MarkUp Summary Report is not available yet: no report was written.";
    return {};
}

// One pass over the input, so the "&" of an entity just written is not escaped again: "a<b" gives
// "a&lt;b". The bytes of UTF-8 characters beyond ASCII match none of the cases and pass unchanged.
std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A dot counts as the start of an extension only behind the last slash of either kind.
// "/jobs.v2/plan" therefore keeps its folder's dot and becomes
// "/jobs.v2/plan_MarkUp_Summary.html".
std::string MarkupSummaryReportPath(const std::string& documentPath) {
    const size_t slash = documentPath.find_last_of("/\\");
    const size_t dot = documentPath.find_last_of('.');
    const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? documentPath.substr(0, dot)
                                 : documentPath;
    return base + "_MarkUp_Summary.html";
}

std::string BuildMarkupSummaryReport(const CMarkupSummaryInput& in, const CMarkupSummaryFilters& f,
                                     const CMarkupSummaryServices& services) {
    std::string out =
        "<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<style> p.MsoNormal, li.MsoNormal, div.MsoNormal\r\n"
        "\t{\r\n\tmargin:0.01in;\r\n\tmargin-bottom:.0001pt;\r\n\t}\r\n</style>\r\n</head>\r\n<body>\r\n";
    // Without a model the list stays empty, and the result is a complete page with only the time,
    // file name and title.
    std::vector<CPageNode*> pages;
    if (in.model) in.model->CollectPages(&pages, nullptr);

    // Looked up even when the header is switched off, because the loop below leaves this note out
    // of the listing in both cases.
    const CEntity* headerNote = FindHeaderNote(pages);
    if (headerNote && f.header) {
        std::string text = ActionOf(*headerNote)->GetText();
        // The mark has to go before escaping, which would turn its angle brackets into entities
        // and hide it from the search. The line breaks come after escaping, or their tags would be
        // shown as text. The first break ends in a bare line feed, so the search for "\r\n" does
        // not double it.
        text = ReplaceAll(text, kHeaderMark, "");
        text = HtmlEscape(text);
        text = ReplaceAll(text, "\\n", "<br>\n");
        text = ReplaceAll(text, "\r\n", "<br>\r\n");
        out += text;
        out +=
            "<div style='mso-element:para-border-div;border:none;border-top:solid windowtext 3.0pt; "
            "padding:1.0pt 0in 0in 0in'><p>";
    }

    out += TimeText("<b>Report Generation Time:</b> %B %d, %Y, %H:%M:%S", in.now);
    out += "\r\n\r\n<p><p><b>Document Filename:</b>\t" + HtmlEscape(in.documentPath) +
           "\r\n<br><b>Document Title:</b>\t" + HtmlEscape(in.documentTitle) + "\r\n\r\n<p>";

    Counts documentCounts{};
    // Progress is reported only when the whole percentage rises. Of 300 pages, the first gives 0,
    // the third 1 and the sixth 2, with no call for those between; starting at -1 lets the 0
    // through.
    int lastPercent = -1;
    for (size_t i = 0; i < pages.size(); ++i) {
        CPageNode* page = pages[i];
        const std::string title = page->GetDisplayTitle(true);
        const int percent = static_cast<int>((i + 1) * 100 / pages.size());
        if (in.progress && percent > lastPercent) in.progress(percent, title);
        lastPercent = std::max(lastPercent, percent);

        Counts pageCounts{};
        const CPageViewData* data = AppData(page);
        std::string label = data ? data->GetPageLabel().str() : std::string();
        // A page without a label of its own goes by its index in the model.
        if (label.empty()) label = std::to_string(in.model->GetPageIndex(page));
        const std::string pageHeader =
            "<div style='border-bottom:solid windowtext 2.25pt;background:#dfdfdf'>\r\n"
            "<p class=MsoNormal style='background:#dfdfdf;mso-border-bottom-alt:solid windowtext "
            "2.25pt'>\r\n" +
            Format("<b>Page %s - %s</b>\r\n", HtmlEscape(label), HtmlEscape(title)) + "</div>\r\n";
        // The heading is prepared above but appended at most once, at the first need, so a page
        // with nothing to show leaves no trace.
        bool pageWritten = false;
        auto writePageHeader = [&] {
            if (pageWritten) return;
            out += pageHeader;
            pageWritten = true;
        };

        for (const auto& item : page->GetItems()) {
            const auto* layer = dynamic_cast<const CLayer*>(item.get());
            // Skipped layers are neither listed nor counted in any of the summaries.
            if (!layer || layer->IsForegroundImage() || layer->IsPrinterExtents()) continue;
            Counts layerCounts{};
            const std::string layerHeader =
                "\t<div style='border-bottom:solid windowtext 1.5pt;margin-left:.25in'>\r\n"
                "\t<p class=MsoNormal style='mso-border-bottom-alt:solid windowtext 1.5pt'>\r\n" +
                Format("\t<b>%s</b>\r\n", HtmlEscape(layer->GetName())) + SecurityMark(*layer) +
                "\t</div>\r\n";
            bool layerWritten = false;
            // Keeps the nesting in order: the page heading goes out before the first layer heading
            // on that page. It has to be called before anything belonging to the layer is
            // appended.
            auto writeHeaders = [&] {
                writePageHeader();
                if (layerWritten) return;
                out += layerHeader;
                layerWritten = true;
            };
            for (const auto& e : layer->GetEntities()) {
                const int type = e->GetType();
                // The header note is not repeated here, though it is still counted below. Replies
                // have no branch of their own: they are written under their note and vanish with
                // it when the filter drops it.
                if (type == kNote && e.get() != headerNote && f.notes &&
                    NoteMatchesFilter(*e, *page, f, services, in.now)) {
                    writeHeaders();
                    const CActionBlock* a = ActionOf(*e);
                    const auto* labelBlock = static_cast<const CTextBlock*>(e->GetBlock(kTextBlock));
                    out +=
                        "\t\t<div style='border:solid windowtext 0.75pt;mso-border-alt:solid windowtext "
                        "0.75pt;padding:1.0pt 4.0pt 1.0pt 4.0pt;background:#FFFFBF;margin-left:.5in'>\r\n"
                        "\t\t<p class=MsoNormal style='background:#ffffbf;mso-border-bottom-alt:solid "
                        "windowtext 0.75pt'>\r\n";
                    out += Format("\t\t<b><u>Note: %s, by: %s, on: %s</u></b><br>\r\n\t\t",
                                  HtmlEscape(labelBlock ? labelBlock->GetText() : std::string()),
                                  HtmlEscape(a ? a->GetAuthor() : std::string()),
                                  HtmlEscape(a ? a->GetDate() : std::string()));
                    out += NoteText(a ? a->GetText() : std::string()) + "\r\n\t\t<br>\r\n";
                    std::vector<CEntity*> replies;
                    page->CollectNoteReplies(e.get(), replies);
                    for (const CEntity* r : replies) {
                        const CActionBlock* ra = ActionOf(*r);
                        out += Format("\t\t<b><u>Reply from: %s, on: %s</u></b><br>\r\n\t\t",
                                      HtmlEscape(ra ? ra->GetAuthor() : std::string()),
                                      HtmlEscape(ra ? ra->GetDate() : std::string()));
                        out += HtmlEscape(ra ? ra->GetText() : std::string()) + "\r\n\t\t<br>\r\n";
                    }
                    out += "\t\t</div><br>\r\n\r\n";
                } else if (type == kText && f.text) {
                    writeHeaders();
                    const auto* t = static_cast<const CTextBlock*>(e->GetBlock(kTextBlock));
                    const int colour = t ? t->GetForegroundColor() : 0;
                    char font[160];
                    // The colour holds red in its lowest byte, then green, then blue, the reverse
                    // of HTML's order: 0x0080FF is written as #ff8000.
                    std::snprintf(font, sizeof font,
                                  "\t\t<b><u>Text</u>    <font color=#%02x%02x%02x>COLOR</font></b><br>\r\n",
                                  colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
                    out += "\t\t<div style='margin-left:.5in'>\r\n";
                    out += font;
                    out += Format("\t\t%s<br>\r\n\t\t", HtmlEscape(t ? t->GetText() : std::string()));
                    out += "\t\t</div><br>\r\n\r\n";
                } else if (type == kAttachment && f.attachments) {
                    writeHeaders();
                    const auto* b = static_cast<const CAttachmentBlock*>(e->GetBlock(kAttachmentBlock));
                    out += "\t\t<div style='margin-left:.5in'>\r\n\t\t<b><u>Attachment:</u></b>    \r\n";
                    out += Format("\t\t%s<br>\r\n\t\t", HtmlEscape(b ? b->GetFileName() : std::string()));
                    out += "\t\t</div><br>\r\n\r\n";
                }
                // The range test keeps the index inside the arrays. Counting stands apart from the
                // branches above, so entities that were filtered out or switched off are in the
                // totals too.
                if (type >= 1 && type <= 18) {
                    ++layerCounts[size_t(type)];
                    ++pageCounts[size_t(type)];
                    ++documentCounts[size_t(type)];
                }
            }
            // With annotations on, a layer gets its heading and summary even when none of its
            // entities was listed.
            if (Sum(layerCounts) > 0 && f.annotations) {
                writeHeaders();
                out +=
                    "\t\t<div style='margin-left:.5in'>\r\n\t\t<b><u>Layer Summary</u></b><br>\r\n"
                    "\t\t</div>\r\n\t\t\t<div style='margin-left:.75in'>\r\n";
                WriteEntityCounts(out, layerCounts);
                out += "\t\t\t</div><br>\r\n";
            }
        }
        if (pageWritten) out += "\r\n<p>";
        if (Sum(pageCounts) > 0 && f.annotations) {
            writePageHeader();
            out +=
                "\t<div style='margin-left:.25in'>\r\n\t<b><u>Page Summary</u></b><br>\r\n\t</div>\r\n"
                "\t\t<div style='margin-left:.5in'>\r\n";
            WriteEntityCounts(out, pageCounts);
            out += "\t\t</div><br>\r\n";
        }
    }
    // Page totals start afresh for each page, while these have run through the whole loop.
    if (Sum(documentCounts) > 0 && f.annotations) {
        out +=
            "<div style='border-bottom:solid windowtext 2.25pt;background:#dfdfdf'>\r\n"
            "<p class=MsoNormal style='background:#dfdfdf;mso-border-bottom-alt:solid windowtext 2.25pt'>\r\n"
            "<b>Document Summary</b><br>\r\n</div>\r\n\t<div style='margin-left:.25in'>\r\n";
        WriteEntityCounts(out, documentCounts);
        out += "</div><br>\r\n";
    }
    out += "</body>\r\n</html>\r\n";
    return out;
}

}  // namespace measure
