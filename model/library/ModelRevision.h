#pragma once

#include <cstdint>

// A process-wide count of changes to the markup model: a block of an entity, an entity, a layer, a page's
// items and its fields. Whatever is made from the model and kept (the picture of a page's markup) stays
// good exactly as long as the count stays where it was when it was made.
std::uint64_t GetMarkupRevision();
void NoteMarkupChange();

// Sets a field of the model and counts the change.
template <class T, class V>
void SetMarkupField(T& field, const V& value) {
    field = value;
    NoteMarkupChange();
}
