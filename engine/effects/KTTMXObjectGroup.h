#pragma once
// KTTMXObjectGroup: a tile map's named group of objects. Each object is a KTDictionary of
// KTString values under "name", "type", "width", "height", "gid", "x", "y" (pixels, y up from
// the map's bottom edge) and, for a polygon, "points": a KTArray of dictionaries with "x" and
// "y". The group retains its objects array and its properties.

#include <string>

#include "base/KTGeometry.h"
#include "base/KTObject.h"

namespace kite {

class KTArray;
class KTDictionary;
class KTString;

class KTTMXObjectGroup : public KTObject {
public:
    KTTMXObjectGroup();
    ~KTTMXObjectGroup() override;

    virtual KTPoint getPositionOffset() const { return m_positionOffset; }
    virtual void setPositionOffset(const KTPoint& offset) { m_positionOffset = offset; }
    virtual KTDictionary* getProperties() const { return m_properties; }
    virtual void setProperties(KTDictionary* properties);
    virtual KTArray* getObjects() const { return m_objects; }
    virtual void setObjects(KTArray* objects);

    const std::string& getGroupName() const { return m_groupName; }
    void setGroupName(const std::string& name) { m_groupName = name; }
    // The group's property of that name, or null.
    KTString* propertyNamed(const char* name) const;
    // The first object whose "name" is `name`, or null.
    KTDictionary* objectNamed(const char* name) const;

private:
    KTPoint m_positionOffset;
    KTDictionary* m_properties = nullptr;  // retained
    KTArray* m_objects = nullptr;          // retained
    std::string m_groupName;
};

}  // namespace kite
