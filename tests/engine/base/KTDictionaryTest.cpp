/*
 * Pins down the dictionary's contract: insertion order, key types, reference counts, copying, and
 * removal during a walk. Entries go in under text or integer keys, and the tests read them back
 * through lookups, key arrays and the element loop. Retain counts serve as evidence of ownership:
 * an object made by create() starts with one reference that the autorelease pool will give back,
 * and a dictionary adds one for each key that holds the object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/KTArray.h"
#include "base/KTBool.h"
#include "base/KTDictionary.h"
#include "base/KTInteger.h"
#include "base/KTString.h"
#include "support/KiteTestEnv.h"

using namespace kite;

namespace {
class DictionaryTest : public test::ObjectTest {};

// Flattens a key array so that its order can be compared in one expectation. The cast is
// unchecked, so pass only arrays of text keys; an integer dictionary's keys are KTInteger objects.
std::vector<std::string> keyTexts(KTArray* keys) {
    std::vector<std::string> out;
    KTObject* obj = nullptr;
    KT_ARRAY_FOREACH(keys, obj) out.push_back(static_cast<KTString*>(obj)->getString());
    return out;
}

TEST_F(DictionaryTest, FreshDictionaryAnswersEmpty) {
    KTDictionary* d = KTDictionary::create();
    EXPECT_EQ(d->count(), 0u);
    // With no entries there is no key array at all. A filled dictionary that lacks the object
    // asked for gives an empty array instead, as IterationAndRemoval shows.
    EXPECT_EQ(d->allKeys(), nullptr);
    EXPECT_EQ(d->allKeysForObject(d), nullptr);
    EXPECT_EQ(d->objectForKey("a"), nullptr);
    EXPECT_EQ(d->objectForKey(intptr_t{3}), nullptr);
    // A missing key gives an empty string here, not null, so callers may use the result directly.
    KTString* v = d->valueForKey("a");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->length(), 0u);
    d->removeObjectForKey("a");  // harmless
    // Lookups with both kinds of key and a removal have run by now; none of them settles the key
    // type, which waits for an insertion.
    EXPECT_EQ(d->keyType(), KTDictionary::KeyType::Undefined);
}

TEST_F(DictionaryTest, ReplacingMovesKeyToEndAndReleasesOldValue) {
    KTDictionary* d = KTDictionary::create();
    KTString* a = KTString::create("A");
    KTString* b = KTString::create("B");
    d->setObject(a, "a");
    d->setObject(b, "b");
    d->setObject(KTString::create("C"), "c");
    // One reference is the creator's, held for the pool, and one is the dictionary's.
    EXPECT_EQ(a->retainCount(), 2u);

    KTString* a2 = KTString::create("A2");
    // A different object under an existing key drops the old entry and appends a new one: a, b, c
    // becomes b, c, a, with the count still 3.
    d->setObject(a2, "a");
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(d->count(), 3u);
    EXPECT_EQ(keyTexts(d->allKeys()), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(d->objectForKey("a"), a2);

    d->setObject(b, "b");  // same object: no change in order or count
    EXPECT_EQ(keyTexts(d->allKeys()), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(b->retainCount(), 2u);

    // valueForKey only hands out strings.
    d->setObject(KTInteger::create(4), "n");
    EXPECT_EQ(d->valueForKey("n")->length(), 0u);
    EXPECT_STREQ(d->valueForKey("b")->getCString(), "B");
}

TEST_F(DictionaryTest, ReplacingWithValueOwnedByOldValueIsSafe) {
    // The new value is kept alive only by the old one; the old goes last.
    KTDictionary* d = KTDictionary::create();
    // Both objects are made with new and released by hand, so no pool reference hides a mistake.
    // After the releases the holder owns the last reference to inner, and d the last one to the
    // holder. Releasing the holder before retaining inner would destroy inner in the middle of the
    // replacement.
    auto* holder = new KTDictionary();
    auto* inner = new KTString("inner");
    holder->setObject(inner, "x");
    inner->release();
    d->setObject(holder, "k");
    holder->release();
    d->setObject(inner, "k");
    ASSERT_EQ(d->objectForKey("k"), inner);
    EXPECT_STREQ(inner->getCString(), "inner");
}

TEST_F(DictionaryTest, KeyTypeIsFixedByFirstInsertion) {
    KTDictionary* d = KTDictionary::create();
    d->setObject(KTString::create("x"), "a");
    d->removeAllObjects();
    EXPECT_EQ(d->keyType(), KTDictionary::KeyType::String);
    // An integer key in a text dictionary is refused: nothing is stored, even though the
    // dictionary is empty at this moment.
    d->setObject(KTString::create("y"), intptr_t{1});
    EXPECT_EQ(d->count(), 0u);
    EXPECT_EQ(d->objectForKey(intptr_t{1}), nullptr);
    EXPECT_EQ(d->keyType(), KTDictionary::KeyType::String);

    KTDictionary* ints = KTDictionary::create();
    // 4294967297 is 2^32 + 1, so it needs a 64-bit intptr_t and its low 32 bits are 1.
    ints->setObject(KTString::create("v"), intptr_t{4294967297});
    ints->setObject(KTString::create("w"), intptr_t{-2});
    EXPECT_EQ(ints->keyType(), KTDictionary::KeyType::Int);
    // A text lookup does not match an integer key, even when the digits are the same.
    EXPECT_EQ(ints->objectForKey("4294967297"), nullptr);
    KTArray* keys = ints->allKeys();
    ASSERT_EQ(keys->count(), 2u);
    EXPECT_EQ(static_cast<KTInteger*>(keys->objectAtIndex(0))->getValue(), 1);  // low 32 bits
    EXPECT_EQ(static_cast<KTInteger*>(keys->objectAtIndex(1))->getValue(), -2);
    EXPECT_STREQ(static_cast<KTString*>(ints->objectForKey(intptr_t{4294967297}))->getCString(), "v");
    // Lookups compare the full key, so the 1 reported by allKeys does not find this entry. Keys
    // beyond 32 bits cannot be fed back from that array.
    EXPECT_EQ(ints->objectForKey(intptr_t{1}), nullptr);
}

TEST_F(DictionaryTest, LongTextKeysAreKeptWhole) {
    const std::string k256(256, 'k');
    // 44 + 256 = 300 characters. The tail is a complete 256-character text of its own, so a key
    // cut down to its last 256 characters would be found by the lookup of substr(44) below.
    const std::string k300 = std::string(44, 'p') + std::string(256, 'q');
    KTDictionary* d = KTDictionary::create();
    d->setObject(KTString::create("256"), k256);
    d->setObject(KTString::create("300"), k300);
    d->setObject(KTString::create("300b"), k300);  // replaces, no duplicate
    EXPECT_EQ(d->count(), 2u);
    EXPECT_STREQ(static_cast<KTString*>(d->objectForKey(k256))->getCString(), "256");
    EXPECT_STREQ(static_cast<KTString*>(d->objectForKey(k300))->getCString(), "300b");
    EXPECT_EQ(d->objectForKey(k300.substr(44)), nullptr);
    EXPECT_EQ(keyTexts(d->allKeys()), (std::vector<std::string>{k256, k300}));
    d->removeObjectForKey(k300);
    EXPECT_EQ(d->count(), 1u);
}

TEST_F(DictionaryTest, DeepCopyCopiesStringsAndSharesBoxes) {
    KTDictionary* d = KTDictionary::create();
    KTString* s = KTString::create("text");
    KTInteger* i = KTInteger::create(7);
    KTBool* b = KTBool::create(true);
    KTDictionary* nested = KTDictionary::create();
    nested->setObject(KTString::create("deep"), "n");
    d->setObject(s, "s");
    d->setObject(i, "i");
    d->setObject(b, "b");
    d->setObject(nested, "d");

    KTDictionary* c = KTDictionary::createWithDictionary(d);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(keyTexts(c->allKeys()), (std::vector<std::string>{"s", "i", "b", "d"}));
    auto* cs = static_cast<KTString*>(c->objectForKey("s"));
    EXPECT_NE(cs, s);
    EXPECT_TRUE(cs->isEqual(s));
    // The copied string belongs to the new dictionary alone; the reference that came with copying
    // it has been given back.
    EXPECT_EQ(cs->retainCount(), 1u);
    // Boxes do not copy: shared, not lost.
    EXPECT_EQ(c->objectForKey("i"), i);
    EXPECT_EQ(c->objectForKey("b"), b);
    EXPECT_EQ(i->retainCount(), 3u);  // creator (pool) + both dictionaries
    auto* cn = static_cast<KTDictionary*>(c->objectForKey("d"));
    // Nested dictionaries are copied too, so a change inside one copy does not show in the other.
    EXPECT_NE(cn, nested);
    EXPECT_STREQ(cn->valueForKey("n")->getCString(), "deep");

    // copy() hands its caller a reference, hence the release below. Copying an empty dictionary
    // leaves the key type open, so the copy can still take either kind.
    KTObject* emptyCopy = KTDictionary::create()->copy();
    EXPECT_EQ(static_cast<KTDictionary*>(emptyCopy)->keyType(), KTDictionary::KeyType::Undefined);
    emptyCopy->release();
}

TEST_F(DictionaryTest, IterationAndRemoval) {
    KTDictionary* d = KTDictionary::create();
    KTString* shared = KTString::create("same");
    // One object under four keys is retained four times, once for each entry.
    for (const char* k : {"a", "b", "c", "d"}) d->setObject(shared, k);
    d->setObject(KTString::create("other"), "e");
    EXPECT_EQ(keyTexts(d->allKeysForObject(shared)), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(d->allKeysForObject(d)->count(), 0u);

    // The current entry may be removed while walking.
    std::string seen;
    KTDictElement* e = nullptr;
    KT_DICT_FOREACH(d, e) {
        seen += e->getStrKey();
        // The text has even length after "ab" and "abcd", so b and d are removed while they are
        // the current entry. The walk must still reach c and e.
        if (seen.size() % 2 == 0) d->removeObjectForKey(e->getStringKey());
    }
    EXPECT_EQ(seen, "abcde");
    EXPECT_EQ(keyTexts(d->allKeys()), (std::vector<std::string>{"a", "c", "e"}));

    KTArray* toRemove = KTArray::create();
    toRemove->addObject(KTString::create("a"));
    toRemove->addObject(KTInteger::create(1));  // not a text key: skipped
    toRemove->addObject(KTString::create("missing"));
    toRemove->addObject(KTString::create("e"));
    d->removeObjectsForKeys(toRemove);
    EXPECT_EQ(keyTexts(d->allKeys()), (std::vector<std::string>{"c"}));
    // Only the entry for c is left, so the count is the creator's reference plus one.
    EXPECT_EQ(shared->retainCount(), 2u);
    d->removeAllObjects();
    EXPECT_EQ(shared->retainCount(), 1u);
    EXPECT_EQ(d->firstElement(), nullptr);
}

TEST_F(DictionaryTest, MissingFileGivesNull) {
    // An unreadable path and a null path both give null rather than an empty dictionary, so a
    // failed load can be told from an empty file.
    EXPECT_EQ(KTDictionary::createWithContentsOfFile("/nonexistent/dir/none.plist"), nullptr);
    EXPECT_EQ(KTDictionary::createWithContentsOfFileRetained(nullptr), nullptr);
}

}  // namespace
