#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/ErrorCodes.h"
#include "model/library/PageNode.h"
#include "model/library/SignatureSeam.h"

class CActionBlock;
class CTW2Doc1;

// The document of the document library: the page tree under an invisible root, the document-level
// fields that the formats store, the page id counter, the signatures, and the reading state the format
// readers use while they rebuild a tree.
class CDocumentModel {
public:
    CDocumentModel();
    CDocumentModel(const CDocumentModel&) = delete;
    CDocumentModel& operator=(const CDocumentModel&) = delete;
    virtual ~CDocumentModel();

    int Clear();
    void ResetFields();

    // Entry points through the document formats: they catch library errors and return the code.
    ZV_ERR NewDocument();
    ZV_ERR Load(const char* path, const char* key, int option);
    ZV_ERR Save(const char* path, int type, int code, const char* key, bool refreshSignatureDigest,
                bool renewHashStamps);

    // Fields.
    int GetFormat(int& type, int& code) const {
        type = m_fileType;
        code = m_headerCode;
        return 0;
    }
    void SetFormat(int type, int code) {
        m_fileType = type;
        m_headerCode = code;
    }
    const std::string& GetPath() const { return m_path; }
    void SetPath(const std::string& path) { m_path = path; }
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title);  // the root's title too
    const std::string& GetVersion() const { return m_version; }
    void SetVersion(const std::string& version) { m_version = version; }
    const std::string& GetBanner() const { return m_banner; }
    void SetBanner(const std::string& banner) { m_banner = banner; }
    const std::string& GetTimeStamp() const { return m_timeStamp; }
    void SetTimeStamp(const std::string& t) { m_timeStamp = t; }
    const std::string& GetProjectString() const { return m_projectString; }
    void SetProjectString(const std::string& s) { m_projectString = s; }
    std::string GetProjectId() const;
    const std::string& GetProjectCode() const { return m_projectCode; }
    void SetProjectCode(const std::string& s) { m_projectCode = s; }
    int GetInitialPage() const { return m_initialPage; }
    void SetInitialPage(int page) { m_initialPage = page; }
    int GetZoomState() const { return m_zoomState; }
    void SetZoomState(int state) { m_zoomState = state; }
    bool GetHasPreviews() const { return m_hasPreviews; }
    void SetHasPreviews(bool f) { m_hasPreviews = f; }
    std::uint32_t GetNextPageId() const;
    void SetNextPageId(std::uint32_t next);
    int GetHeaderRevision() const { return m_headerRevision; }
    void SetHeaderRevision(int r) { m_headerRevision = r; }
    // Further stored values of the tagged format: "AuId", ".PPO", "._Sd", "._Si" and the 40-character
    // header field.
    const std::string& GetAuthorId() const { return m_authorId; }
    void SetAuthorId(const std::string& s) { m_authorId = s; }
    const std::string& GetPPOText() const { return m_ppoText; }
    void SetPPOText(const std::string& s) { m_ppoText = s; }
    std::uint32_t GetSdValue() const { return m_sdValue; }
    void SetSdValue(std::uint32_t v) { m_sdValue = v; }
    const std::string& GetSiText() const { return m_siText; }
    void SetSiText(const std::string& s) { m_siText = s; }
    const std::string& GetHeaderField() const { return m_headerField; }
    void SetHeaderField(const std::string& s) { m_headerField = s; }

    CPageNode* GetRoot() const { return m_root.get(); }
    // Makes a new empty root (kind 1, indent 0) for a reader; the old tree goes.
    CPageNode* CreateRoot();
    // Hands the page tree over; the model is left without a root.
    std::unique_ptr<CPageNode> ReleaseRoot();
    CTW2Doc1* GetOwner() const { return m_owner; }
    void SetOwner(CTW2Doc1* owner) { m_owner = owner; }

    // Page identifiers (the counter under the library lock).
    std::uint32_t AllocatePageId(CPageNode* page);
    std::uint32_t GetMaxPageId() const;
    std::uint32_t GetMinPageId() const;
    void EnsurePageIds();
    void OffsetPageIds(std::uint32_t delta);

    // Page queries, in document order; the root is never a result.
    bool IsEmpty() const;
    int GetPageCount() const;
    CPageNode* GetPageByIndex(int n) const;  // 1-based; out of range gives the first page
    int GetPageIndex(const CPageNode* page) const;
    CPageNode* FindPageById(std::uint32_t id) const;
    CPageNode* FindPageByImageFile(const std::string& text) const;
    CPageNode* FindPageByTitle(const std::string& text) const;
    void CollectPages(std::vector<CPageNode*>* list, std::map<std::uint32_t, CPageNode*>* map) const;
    int GetMaxNoteNumber() const;

    // Rebuilding a tree from a flat page list.
    // The indent of the folder that AddPageAtIndent adds the next page of a deeper indent to (0: the root).
    int GetOpenFolderIndent() const;
    CPageNode* AddPageAtIndent(std::unique_ptr<CPageNode> page);
    void AddPendingAction(CActionBlock* action) { m_pendingActions.push_back(action); }
    const std::vector<CActionBlock*>& GetPendingActions() const { return m_pendingActions; }
    void ResolvePendingActions();
    void CollectHotspotActions();
    void CollectIdLinkedActions(std::vector<CActionBlock*>& list) const;

    // Signatures.
    CSignatureList* GetSignatures() const { return m_signatures.get(); }
    CDigitalSignature* GetSignature(int i) const;
    int GetLastSignatureIndex() const;
    CDigitalSignature* CreateSignature(const CSignatureFields& fields);
    int RemoveSignature(CDigitalSignature* signature);
    int RemoveAllSignatures(bool withPageHashRecords);
    CDigitalSignature* FindSignatureByKey(const std::string& key) const;
    CDigitalSignature* FindSignatureByName(const std::string& name) const;
    CDigitalSignature* FindSignatureByKeyAndName(const std::string& key, const std::string& name) const;
    void AddSignatureToAllPages(const CSignatureFields& record);
    void DeletePageHashRecords();
    void ReleaseViewData() { DeletePageHashRecords(); }

    std::string ResolveRelativePath(const std::string& path, int parent) const;

    // Every change of the tree or of a page id below the root calls this; the page queries keep an
    // index of the tree that it invalidates.
    void NoteTreeChanged() { m_treeEpoch.fetch_add(1, std::memory_order_relaxed); }
    // A page of the tree took another id (its old one given); the tree's order is as it was.
    void NotePageIdChanged(const CPageNode* page, std::uint32_t oldId);

private:
    struct PageIndex;
    const PageIndex& Index() const;
    struct LinkWalk;
    // readListed: every page's incoming links read at the start (most actions will be new to their targets).
    void BeginLinkWalk(LinkWalk& walk, bool readListed) const;
    void LinkAction(LinkWalk& walk, CActionBlock* action);
    void FinishLinkWalk(LinkWalk& walk);

    std::unique_ptr<CPageNode> m_root;
    int m_fileType = 0;
    int m_headerCode = 0;
    CTW2Doc1* m_owner = nullptr;
    int m_initialPage = -1;
    int m_zoomState = 0;
    std::string m_path;
    std::string m_title;
    std::string m_version;
    std::string m_banner;
    std::string m_timeStamp;
    std::string m_projectString;
    std::string m_projectCode;
    bool m_hasPreviews = false;
    std::uint32_t m_nextPageId = 1;
    std::unique_ptr<CSignatureList, SignatureListDeleter> m_signatures;
    int m_headerRevision = 1;
    std::vector<CPageNode*> m_folderStack;
    CPageNode* m_currentNode = nullptr;
    std::vector<CActionBlock*> m_pendingActions;
    std::string m_authorId;
    std::string m_ppoText;
    std::uint32_t m_sdValue = 0;
    std::string m_siText;
    std::string m_headerField;

    std::atomic<std::uint64_t> m_treeEpoch{1};
    mutable std::unique_ptr<PageIndex> m_index;
    mutable std::atomic<int> m_lastPosition{-1};  // GetPageIndex's last answer, its first guess next
};

// Reads only the start of the file: its document type and header code.
ZV_ERR ProbeDocumentFile(const char* path, int& type, int& code);
