#pragma once

// The signature classes (CDigitalSignature, CSignatureList, CSignatureFields) belong to the security
// code of the document files. The model owns them through these deleters, defined where the classes
// are complete, so that the model's headers need not include them.
class CDigitalSignature;
class CSignatureList;
struct CSignatureFields;

struct SignatureDeleter {
    void operator()(CDigitalSignature* signature) const;
};
struct SignatureListDeleter {
    void operator()(CSignatureList* list) const;
};
