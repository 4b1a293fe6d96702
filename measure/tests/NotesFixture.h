/*
 * Builds single markup entities on a layer by creating the entity, adding the block its kind needs
 * and filling that block. The layer hands out the entity, and the caller gets a plain pointer for
 * later checks. A reply needs its note to exist first.
 */
#pragma once

// Notes, replies, attachments, texts and symbols on pages, built as the markup tools store them.

#include <string>

#include "model/library/ActionBlock.h"
#include "model/library/Entity.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/TextBlock.h"

namespace measure_test {

inline CEntity* AddNote(CLayer* layer, const std::string& label, const std::string& author,
                        const std::string& text, const std::string& date) {
    CEntity* note = layer->NewEntity(kNote);
    static_cast<CTextBlock*>(note->NewBlock(kTextBlock))->SetText(label);
    auto* action = static_cast<CActionBlock*>(note->NewBlock(kActionBlock));
    // The action block has no fields named for notes: the document path carries the author, the
    // command text the note's words and the sound file the date.
    action->SetDocumentPath(author);
    action->SetCommandText(text);
    action->SetSoundFile(date);
    return note;
}

inline CEntity* AddReply(CLayer* layer, const CEntity* note, const std::string& author,
                         const std::string& text, const std::string& date) {
    CEntity* reply = layer->NewEntity(kNoteReply);
    auto* action = static_cast<CActionBlock*>(reply->NewBlock(kActionBlock));
    action->SetDocumentPath(author);
    action->SetCommandText(text);
    action->SetSoundFile(date);
    // The reply refers to its note through this summary text and holds no pointer to it.
    action->SetReferenceText(note->GetNoteSummary());
    return reply;
}

inline CEntity* AddAttachment(CLayer* layer, const std::string& file) {
    CEntity* e = layer->NewEntity(kAttachment);
    static_cast<CAttachmentBlock*>(e->NewBlock(kAttachmentBlock))->SetFileName(file);
    return e;
}

// The type is passed in because several entity kinds carry a text block; the colour is 0 unless
// given.
inline CEntity* AddText(CLayer* layer, int type, const std::string& text, int colour = 0) {
    CEntity* e = layer->NewEntity(type);
    auto* block = static_cast<CTextBlock*>(e->NewBlock(kTextBlock));
    block->SetText(text);
    block->SetForegroundColor(colour);
    return e;
}

}  // namespace measure_test
