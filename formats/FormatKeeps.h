#pragma once

#include <string>
#include <vector>

class CDocumentModel;

// One kind of content a document holds that a file format has no place for, and how much of it.
struct CFormatLoss {
    std::string singular;  // "note"
    std::string plural;    // "notes"
    int count = 0;
};

// What saving the model in the format of the given file type (DOC_TYPE_*) leaves behind, in document
// order of first appearance; empty when the format keeps everything. Every writer's limits are here, so
// the question before a save and the writers cannot disagree.
std::vector<CFormatLoss> ContentTheFormatDrops(const CDocumentModel& model, int type);

// "3 notes, 1 highlight and 2 attachments"; empty for no loss.
std::string DescribeLosses(const std::vector<CFormatLoss>& losses);

// The format's name as a user picks it: "XML format for ZemAuthor (*.xml)".
std::string FormatDisplayName(int type);
