/*
 * Holds a group's objects and properties in retained containers that start out empty, so a loader
 * can fill them at once, and finds objects by a linear search over their names.
 */
#include "effects/KTTMXObjectGroup.h"

#include <cstring>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTMacros.h"
#include "base/KTString.h"

namespace kite {

KTTMXObjectGroup::KTTMXObjectGroup() {
    m_objects = KTArray::create();
    m_objects->retain();
    m_properties = KTDictionary::create();
    m_properties->retain();
}

KTTMXObjectGroup::~KTTMXObjectGroup() {
    KT_SAFE_RELEASE(m_objects);
    KT_SAFE_RELEASE(m_properties);
}

void KTTMXObjectGroup::setProperties(KTDictionary* properties) {
    // The new value is retained before the old one is released, so setting the dictionary already
    // held cannot free it in between.
    KT_SAFE_RETAIN(properties);
    KT_SAFE_RELEASE(m_properties);
    m_properties = properties;
}

void KTTMXObjectGroup::setObjects(KTArray* objects) {
    KT_SAFE_RETAIN(objects);
    KT_SAFE_RELEASE(m_objects);
    m_objects = objects;
}

KTString* KTTMXObjectGroup::propertyNamed(const char* name) const {
    return m_properties && name ? m_properties->valueForKey(name) : nullptr;
}

KTDictionary* KTTMXObjectGroup::objectNamed(const char* name) const {
    if (!m_objects || !name) return nullptr;
    for (uint32_t i = 0; i < m_objects->count(); ++i) {
        // An entry that is not a dictionary, or has no name, is passed over.
        auto* object = dynamic_cast<KTDictionary*>(m_objects->objectAtIndex(i));
        KTString* objectName = object ? object->valueForKey("name") : nullptr;
        if (objectName && std::strcmp(objectName->getCString(), name) == 0) return object;
    }
    return nullptr;
}

}  // namespace kite
