#pragma once

#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Types.h"

// The framework's collections, thin classes over the standard library. Like the framework's, the pointer
// collections do not own what they point to; an index out of range throws std::out_of_range instead of
// corrupting memory.

template <class T>
class CArray {
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_items.empty(); }
    void SetSize(int size) { m_items.resize(size > 0 ? static_cast<size_t>(size) : 0); }

    const T& GetAt(int index) const { return m_items.at(Index(index)); }
    T& ElementAt(int index) { return m_items.at(Index(index)); }
    void SetAt(int index, const T& value) { m_items.at(Index(index)) = value; }
    const T& operator[](int index) const { return GetAt(index); }
    T& operator[](int index) { return ElementAt(index); }
    T* GetData() { return m_items.data(); }
    const T* GetData() const { return m_items.data(); }

    int Add(const T& value) {
        m_items.push_back(value);
        return GetUpperBound();
    }
    void SetAtGrow(int index, const T& value) {
        if (index < 0) throw std::out_of_range("CArray::SetAtGrow");
        if (index >= GetSize()) SetSize(index + 1);
        m_items[static_cast<size_t>(index)] = value;
    }
    // Inserting past the end grows the array first, as the framework does.
    void InsertAt(int index, const T& value, int count = 1) {
        if (index < 0 || count < 0) throw std::out_of_range("CArray::InsertAt");
        if (index > GetSize()) SetSize(index);
        m_items.insert(m_items.begin() + index, static_cast<size_t>(count), value);
    }
    void RemoveAt(int index, int count = 1) {
        if (index < 0 || count < 0 || index + count > GetSize()) throw std::out_of_range("CArray::RemoveAt");
        m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
    }
    void RemoveAll() { m_items.clear(); }
    int Append(const CArray& other) {
        int first = GetSize();
        m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
        return first;
    }
    void Copy(const CArray& other) { m_items = other.m_items; }

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    static size_t Index(int index) {
        if (index < 0) throw std::out_of_range("CArray index");
        return static_cast<size_t>(index);
    }
    std::vector<T> m_items;
};

using CObArray = CArray<CObject*>;
using CPtrArray = CArray<void*>;
using CUIntArray = CArray<UINT>;
using CDWordArray = CArray<DWORD>;
using CWordArray = CArray<WORD>;
using CByteArray = CArray<BYTE>;

// A list position: the framework's opaque POSITION, null for "none".
struct __POSITION {};
using POSITION = __POSITION*;

// A doubly linked list addressed by positions that stay valid until their element is removed.
template <class T>
class CList {
public:
    CList() = default;
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    ~CList() { RemoveAll(); }

    int GetCount() const { return m_count; }
    int GetSize() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    T& GetHead() { return Checked(m_head)->value; }
    const T& GetHead() const { return Checked(m_head)->value; }
    T& GetTail() { return Checked(m_tail)->value; }
    const T& GetTail() const { return Checked(m_tail)->value; }

    POSITION GetHeadPosition() const { return ToPos(m_head); }
    POSITION GetTailPosition() const { return ToPos(m_tail); }
    // The element at pos; pos moves to the next (or previous) one, null after the last.
    T& GetNext(POSITION& pos) const {
        Node* node = Checked(FromPos(pos));
        pos = ToPos(node->next);
        return node->value;
    }
    T& GetPrev(POSITION& pos) const {
        Node* node = Checked(FromPos(pos));
        pos = ToPos(node->prev);
        return node->value;
    }
    T& GetAt(POSITION pos) const { return Checked(FromPos(pos))->value; }
    void SetAt(POSITION pos, const T& value) { Checked(FromPos(pos))->value = value; }

    POSITION AddHead(const T& value) { return InsertBefore(GetHeadPosition(), value); }
    POSITION AddTail(const T& value) { return InsertAfter(GetTailPosition(), value); }
    void AddTail(CList& other) {
        for (POSITION p = other.GetHeadPosition(); p;) AddTail(other.GetNext(p));
    }
    // A null position inserts at the head (before) or the tail (after).
    POSITION InsertBefore(POSITION pos, const T& value) {
        Node* at = FromPos(pos);
        Node* node = new Node{value, at ? at->prev : m_tail, at};  // owned by the list until removed
        if (!at) {
            node->prev = nullptr;
            node->next = m_head;
        }
        Link(node);
        return ToPos(node);
    }
    POSITION InsertAfter(POSITION pos, const T& value) {
        Node* at = FromPos(pos);
        Node* node = new Node{value, at ? at : m_tail, at ? at->next : nullptr};
        if (!at) {
            node->prev = m_tail;
            node->next = nullptr;
        }
        Link(node);
        return ToPos(node);
    }

    T RemoveHead() {
        T value = GetHead();
        RemoveAt(GetHeadPosition());
        return value;
    }
    T RemoveTail() {
        T value = GetTail();
        RemoveAt(GetTailPosition());
        return value;
    }
    void RemoveAt(POSITION pos) {
        Node* node = Checked(FromPos(pos));
        (node->prev ? node->prev->next : m_head) = node->next;
        (node->next ? node->next->prev : m_tail) = node->prev;
        delete node;
        --m_count;
    }
    void RemoveAll() {
        while (m_head) {
            Node* next = m_head->next;
            delete m_head;
            m_head = next;
        }
        m_tail = nullptr;
        m_count = 0;
    }

    // The first element equal to value after startAfter (from the head when null).
    POSITION Find(const T& value, POSITION startAfter = nullptr) const {
        Node* node = startAfter ? Checked(FromPos(startAfter))->next : m_head;
        for (; node; node = node->next)
            if (node->value == value) return ToPos(node);
        return nullptr;
    }
    POSITION FindIndex(int index) const {
        if (index < 0) return nullptr;
        Node* node = m_head;
        while (node && index-- > 0) node = node->next;
        return ToPos(node);
    }

private:
    struct Node {
        T value;
        Node* prev;
        Node* next;
    };
    static POSITION ToPos(Node* node) { return reinterpret_cast<POSITION>(node); }
    static Node* FromPos(POSITION pos) { return reinterpret_cast<Node*>(pos); }
    static Node* Checked(Node* node) {
        if (!node) throw std::out_of_range("CList position");
        return node;
    }
    void Link(Node* node) {
        (node->prev ? node->prev->next : m_head) = node;
        (node->next ? node->next->prev : m_tail) = node;
        ++m_count;
    }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
};

using CObList = CList<CObject*>;
using CPtrList = CList<void*>;

// The framework's typed pointer collections: the same containers holding the derived pointer type. Base
// names the untyped collection the framework would wrap and is kept for the spelling only.
template <class Base, class TPtr>
class CTypedPtrList : public CList<TPtr> {};

template <class Base, class TPtr>
class CTypedPtrArray : public CArray<TPtr> {};
