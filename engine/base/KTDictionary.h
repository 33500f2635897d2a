#pragma once
// KTDictionary: maps text or integer keys to retained objects, iterated in insertion order.
//
// One kind of key for a dictionary's whole life, fixed by the first setObject; a key of the
// other kind is refused (logged, ignored) afterwards. Replacing a value moves its key to the
// end of the iteration order.
//
// Walk the entries with KT_DICT_FOREACH; the current entry may be removed during the walk,
// nothing else may change.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "base/KTObject.h"

namespace kite {

class KTArray;
class KTString;

// One entry, owned by its dictionary. The value is retained by the dictionary.
class KTDictElement {
public:
    // The whole text key; empty for an integer-keyed entry.
    const char* getStrKey() const { return m_strKey.c_str(); }
    const std::string& getStringKey() const { return m_strKey; }
    // The integer key; 0 for a text-keyed entry.
    intptr_t getIntKey() const { return m_intKey; }
    KTObject* getObject() const { return m_object; }
    // The next entry in insertion order, or null.
    KTDictElement* nextElement() const { return m_next; }

private:
    friend class KTDictionary;
    KTDictElement(const std::string& key, KTObject* object) : m_strKey(key), m_object(object) {}
    KTDictElement(intptr_t key, KTObject* object) : m_intKey(key), m_object(object) {}

    std::string m_strKey;
    intptr_t m_intKey = 0;
    KTObject* m_object;
    KTDictElement* m_prev = nullptr;
    KTDictElement* m_next = nullptr;
};

class KTDictionary : public KTObject {
public:
    enum class KeyType { Undefined = 0, String = 1, Int = 2 };

    KTDictionary();
    ~KTDictionary() override;

    // Autoreleased empty dictionary.
    static KTDictionary* create();
    // Autoreleased deep copy (see copyWithZone); null when other is null.
    static KTDictionary* createWithDictionary(KTDictionary* other);
    // A property-list file read through the file utilities; caller owns the result; null
    // when the file cannot be read.
    static KTDictionary* createWithContentsOfFileRetained(const char* path);
    // The same, autoreleased.
    static KTDictionary* createWithContentsOfFile(const char* path);

    unsigned int count() const { return static_cast<unsigned int>(m_strIndex.size() + m_intIndex.size()); }
    KeyType keyType() const { return m_keyType; }

    KTObject* objectForKey(const std::string& key) const;
    KTObject* objectForKey(intptr_t key) const;
    // The value when it is a KTString, else a new autoreleased empty KTString; never null.
    KTString* valueForKey(const std::string& key) const;

    // Autoreleased arrays of key objects (KTString, or KTInteger with the key's low 32 bits)
    // in insertion order; null when the dictionary is empty.
    KTArray* allKeys() const;
    KTArray* allKeysForObject(const KTObject* object) const;

    // Retains object (null is ignored). A key already holding another object has its entry
    // replaced and moved to the end; the old object is released last.
    void setObject(KTObject* object, const std::string& key);
    void setObject(KTObject* object, intptr_t key);
    void removeObjectForKey(const std::string& key);
    void removeObjectForKey(intptr_t key);
    // Removes the text key of each KTString in keys, stopping at a null element.
    void removeObjectsForKeys(KTArray* keys);
    // Releases every value in insertion order; the key type stays.
    void removeAllObjects();

    // Writes a property list through the file utilities; true when the file was written.
    [[nodiscard]] bool writeToFile(const char* path);

    KTDictElement* firstElement() const { return m_head; }

    // A new dictionary owned by the caller holding each value's copy under the same key, in
    // the same order. Values that do not copy (boxed integers, booleans, sets) are shared,
    // retained, rather than dropped.
    KTObject* copyWithZone(CopyZone* zone) override;
    void acceptVisitor(KTDataVisitor& visitor) override;

private:
    bool acceptKeyType(KeyType type, const char* what);
    void append(KTDictElement* element);
    void unlink(KTDictElement* element);
    KTObject* keyObject(const KTDictElement* element) const;

    std::unordered_map<std::string, KTDictElement*> m_strIndex;
    std::unordered_map<intptr_t, KTDictElement*> m_intIndex;
    KTDictElement* m_head = nullptr;
    KTDictElement* m_tail = nullptr;
    KeyType m_keyType = KeyType::Undefined;
};

}  // namespace kite

// Walks a dictionary's entries in insertion order; element must be a declared
// KTDictElement* variable. Removing the current entry during the walk is safe.
#define KT_DICT_FOREACH(dict, element)                                                                     \
    for (::kite::KTDictElement* kt_dict_next__ =                                                          \
             ((element) = (dict) ? (dict)->firstElement() : nullptr) ? (element)->nextElement() : nullptr; \
         (element) != nullptr;                                                                             \
         (element) = kt_dict_next__, kt_dict_next__ = (element) ? (element)->nextElement() : nullptr)
