#pragma once

// The document's image storage, reached from a file of its own: the document's engine header declares
// engine parts whose names the imaging layer's renderer also uses.

class CImageStorage;
class CTW2Doc1;

CImageStorage* GetDocumentStorage(CTW2Doc1* doc);
