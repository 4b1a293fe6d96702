#pragma once

#include <string>

#include "measure/FindNotes.h"

struct CNoteSearch;

// The Find Notes dialog's choices as the document's search takes them; `problem` says why a discipline
// list could not be read.
measure::CNoteSearch ToDocumentSearch(const CNoteSearch& search, std::string& problem);

// Installed while the frame's document host lives.
void InstallNoteServices();
void RemoveNoteServices();
