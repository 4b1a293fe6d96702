#pragma once

// The signature classes (CDigitalSignature, CSignatureList, CSignatureFields) belong to the security
// code of the document files. The model owns them through these deleters, defined where the classes
// are complete, so that the model builds on its own; until those classes exist, no signature can be
// made and every signature query answers "none".
class CDigitalSignature;
class CSignatureList;
struct CSignatureFields;

struct SignatureDeleter {
    void operator()(CDigitalSignature* signature) const;
};
struct SignatureListDeleter {
    void operator()(CSignatureList* list) const;
};

// False while the signature classes are not part of the build.
bool SignaturesAvailable();
