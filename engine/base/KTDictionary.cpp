/*
 * Maps keys to retained values through heap-allocated entries that are held twice: in a hash index
 * for lookup and in a doubly linked list for insertion order. A change has to update both, or a
 * walk and a lookup would disagree. The first accepted key decides which of the two indexes is
 * used from then on. Releasing a value can run a destructor that comes back here, so removals
 * detach and delete the entry before they release its value.
 */
#include "base/KTDictionary.h"

#include "base/KTArray.h"
#include "base/KTDataVisitor.h"
#include "base/KTInteger.h"
#include "base/KTLog.h"
#include "base/KTString.h"
#include "platform/KTFileUtils.h"

namespace kite {

KTDictionary::KTDictionary() = default;

KTDictionary::~KTDictionary() { removeAllObjects(); }

KTDictionary* KTDictionary::create() {
    auto* dict = new KTDictionary();
    dict->autorelease();
    return dict;
}

KTDictionary* KTDictionary::createWithDictionary(KTDictionary* other) {
    if (!other) return nullptr;
    KTObject* copied = other->copyWithZone(nullptr);
    copied->autorelease();
    return static_cast<KTDictionary*>(copied);
}

KTDictionary* KTDictionary::createWithContentsOfFileRetained(const char* path) {
    if (!path) return nullptr;
    return KTFileUtils::sharedFileUtils()->createDictionaryFromFile(path);
}

KTDictionary* KTDictionary::createWithContentsOfFile(const char* path) {
    KTDictionary* dict = createWithContentsOfFileRetained(path);
    if (dict) dict->autorelease();
    return dict;
}

// A dictionary of the other key kind answers null, like a missing key. The object is not retained
// for the caller.
KTObject* KTDictionary::objectForKey(const std::string& key) const {
    if (m_keyType != KeyType::String) return nullptr;
    auto it = m_strIndex.find(key);
    return it == m_strIndex.end() ? nullptr : it->second->m_object;
}

KTObject* KTDictionary::objectForKey(intptr_t key) const {
    if (m_keyType != KeyType::Int) return nullptr;
    auto it = m_intIndex.find(key);
    return it == m_intIndex.end() ? nullptr : it->second->m_object;
}

KTString* KTDictionary::valueForKey(const std::string& key) const {
    auto* str = dynamic_cast<KTString*>(objectForKey(key));
    return str ? str : KTString::create("");
}

// Keeps only the low 32 bits of an integer key: on a 64-bit platform 4294967301 becomes 5, while
// -1 stays -1.
KTObject* KTDictionary::keyObject(const KTDictElement* element) const {
    if (m_keyType == KeyType::String) return KTString::create(element->m_strKey);
    return KTInteger::create(static_cast<int32_t>(static_cast<uint32_t>(element->m_intKey)));
}

KTArray* KTDictionary::allKeys() const {
    if (count() == 0) return nullptr;
    KTArray* keys = KTArray::createWithCapacity(count());
    for (KTDictElement* e = m_head; e; e = e->m_next) keys->addObject(keyObject(e));
    return keys;
}

// Compares addresses, not contents. No match gives an empty array, whereas an empty dictionary
// gives null.
KTArray* KTDictionary::allKeysForObject(const KTObject* object) const {
    if (count() == 0) return nullptr;
    KTArray* keys = KTArray::create();
    for (KTDictElement* e = m_head; e; e = e->m_next) {
        if (e->m_object == object) keys->addObject(keyObject(e));
    }
    return keys;
}

// An undecided dictionary adopts the type offered and so passes the second test; removing all
// entries does not undo the choice.
bool KTDictionary::acceptKeyType(KeyType type, const char* what) {
    if (m_keyType == KeyType::Undefined) m_keyType = type;
    if (m_keyType == type) return true;
    engineLog("KTDictionary::%s: a %s key in a dictionary of %s keys is ignored", what,
              type == KeyType::String ? "text" : "integer", m_keyType == KeyType::String ? "text" : "integer");
    return false;
}

// Links the entry into the list only; the caller adds it to the index. In an empty list it becomes
// head and tail at once.
void KTDictionary::append(KTDictElement* element) {
    element->m_prev = m_tail;
    element->m_next = nullptr;
    if (m_tail)
        m_tail->m_next = element;
    else
        m_head = element;
    m_tail = element;
}

// Touches neither the index nor the entry's memory, which stay the caller's work. Taking B out of
// A, B, C joins A and C; taking out a sole entry leaves head and tail null.
void KTDictionary::unlink(KTDictElement* element) {
    if (element->m_prev)
        element->m_prev->m_next = element->m_next;
    else
        m_head = element->m_next;
    if (element->m_next)
        element->m_next->m_prev = element->m_prev;
    else
        m_tail = element->m_prev;
    element->m_prev = element->m_next = nullptr;
}

void KTDictionary::setObject(KTObject* object, const std::string& key) {
    if (!object) return;
    if (!acceptKeyType(KeyType::String, "setObject")) return;
    KTObject* previous = nullptr;
    auto it = m_strIndex.find(key);
    if (it != m_strIndex.end()) {
        // Setting the same object again changes nothing, so the key keeps its place in the order.
        if (it->second->m_object == object) return;
        // The old value may be what keeps the new one alive: hold it until the end.
        previous = it->second->m_object;
        previous->retain();
        removeObjectForKey(key);
    }
    object->retain();
    auto* element = new KTDictElement(key, object);
    m_strIndex.emplace(element->m_strKey, element);
    append(element);
    // Comes last so that a destructor started here finds the new entry already in index and list.
    if (previous) previous->release();
}

void KTDictionary::setObject(KTObject* object, intptr_t key) {
    if (!object) return;
    if (!acceptKeyType(KeyType::Int, "setObject")) return;
    KTObject* previous = nullptr;
    auto it = m_intIndex.find(key);
    if (it != m_intIndex.end()) {
        if (it->second->m_object == object) return;
        previous = it->second->m_object;
        previous->retain();
        removeObjectForKey(key);
    }
    object->retain();
    auto* element = new KTDictElement(key, object);
    m_intIndex.emplace(key, element);
    append(element);
    if (previous) previous->release();
}

void KTDictionary::removeObjectForKey(const std::string& key) {
    if (m_keyType != KeyType::String) return;
    auto it = m_strIndex.find(key);
    if (it == m_strIndex.end()) return;
    KTDictElement* element = it->second;
    m_strIndex.erase(it);
    unlink(element);
    // Saved because the entry is deleted before the value is released.
    KTObject* value = element->m_object;
    delete element;
    value->release();
}

void KTDictionary::removeObjectForKey(intptr_t key) {
    if (m_keyType != KeyType::Int) return;
    auto it = m_intIndex.find(key);
    if (it == m_intIndex.end()) return;
    KTDictElement* element = it->second;
    m_intIndex.erase(it);
    unlink(element);
    KTObject* value = element->m_object;
    delete element;
    value->release();
}

void KTDictionary::removeObjectsForKeys(KTArray* keys) {
    if (!keys) return;
    KTObject* obj = nullptr;
    KT_ARRAY_FOREACH(keys, obj) {
        // Elements that are not KTString are skipped, and an integer-keyed dictionary is left as
        // it is.
        if (auto* str = dynamic_cast<KTString*>(obj)) removeObjectForKey(str->getString());
    }
}

void KTDictionary::removeAllObjects() {
    // Detach everything first: a value's destructor may look at this dictionary.
    KTDictElement* element = m_head;
    m_head = m_tail = nullptr;
    m_strIndex.clear();
    m_intIndex.clear();
    while (element) {
        // Read before the entry is deleted. The loop follows the detached chain, so entries added
        // meanwhile by a destructor are not touched.
        KTDictElement* next = element->m_next;
        KTObject* value = element->m_object;
        delete element;
        value->release();
        element = next;
    }
}

bool KTDictionary::writeToFile(const char* path) {
    if (!path) return false;
    return KTFileUtils::sharedFileUtils()->writeDictionaryToFile(this, path);
}

// A copied value carries a reference owned here; setObject adds the new dictionary's own, and
// releasing the first leaves just that one. Copying an empty dictionary gives one with no key type
// yet, whatever the source had.
KTObject* KTDictionary::copyWithZone(CopyZone*) {
    auto* result = new KTDictionary();
    for (KTDictElement* e = m_head; e; e = e->m_next) {
        KTObject* copied = e->m_object->copy();
        KTObject* value = copied ? copied : e->m_object;  // not copyable: share it
        if (m_keyType == KeyType::String)
            result->setObject(value, e->m_strKey);
        else
            result->setObject(value, e->m_intKey);
        if (copied) copied->release();
    }
    return result;
}

// Hands over only the dictionary; descending into the values is up to the visitor.
void KTDictionary::acceptVisitor(KTDataVisitor& visitor) { visitor.visitDictionary(this); }

}  // namespace kite
