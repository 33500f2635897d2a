#pragma once
// KTLabelAtlas: a text drawn from a fixed grid of character images in one texture, one quad
// per byte of the text, without rendering. The first cell shows the map start character and
// the cells follow in code order, row by row. The director's statistics use it.

#include <cstdint>
#include <string>

#include "scene/KTAtlasNode.h"
#include "text/KTLabelProtocol.h"

namespace kite {

class KTTexture2D;

// Construct, then initialise with a character-map file or texture.
class KTLabelAtlas : public KTAtlasNode, public KTLabelProtocol {
public:
    KTLabelAtlas();
    ~KTLabelAtlas() override;

    // Loads the image through the texture cache; false when it cannot be loaded.
    [[nodiscard]] bool initWithCharMapFile(const char* text, const char* charMapFile, unsigned itemWidth,
                                           unsigned itemHeight, int startCharMap);
    // Cells of itemWidth x itemHeight points; room for as many quads as the text has bytes.
    [[nodiscard]] bool initWithCharMapTexture(const char* text, KTTexture2D* texture, unsigned itemWidth,
                                              unsigned itemHeight, int startCharMap);

    void setString(const char* text) override;
    const char* getString() const override { return m_string.c_str(); }
    void updateAtlasValues() override;

private:
    std::string m_string;
    int m_mapStartChar = 0;
};

}  // namespace kite
