// The classes present in one build of the defect layer: each one's style as drawn, its
// sprites and its colour at every coverage, found by class number.
#pragma once

#include "raster/sprites.h"

#include "defects/defect_style.h"

#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace defect_raster {

// Class numbers below this find their style through a table, larger ones by a search.
const UINT kDenseClasses = 65536;

// The offset from a mark's centre, in quarter pixels, to its left or top edge, rounded to
// the nearest quarter and biased.
inline float QuarterOffset(float fSize) {
    return 0.5f + static_cast<float>(kQuarterBias) - fSize * 0.5f * kPhases;
}

// How one class is drawn in this build.
struct ClassSlot {
    bool bVisible;
    float fSize;
    float fQuarterOffset; // what placing adds to a centre in quarter pixels
    uint32_t nOpaque;     // the colour at full alpha, premultiplied
    unsigned nOpacity;    // 0 to 255
    const SpriteSet* pSprites;
    int nSide;        // its sprites' side in pixels
    bool bTileSprite; // whether its sprites are stamped a tile at a time
    size_t nColors;   // its colour table in ClassTable, or kNoColors
};

// Colour tables made for one build at the most (a kilobyte each): distinct colours and
// opacities beyond them share one table, made again for each mark that needs it.
const size_t kColorTables = 4096;
const size_t kNoColors = ~size_t(0);

// A class's colour at each coverage from 0 to 255, premultiplied: what a pixel of that
// coverage takes.
inline void FillColors(const ClassSlot& slot, uint32_t* pColors) {
    for (unsigned c = 0; c < 256; ++c)
        pColors[c] =
            ScalePixel(slot.nOpaque, slot.nOpacity == 255u ? c : (c * slot.nOpacity + 127u) / 255u);
}

// The styles of the classes present, found by class number.
class ClassTable {
public:
    // A copy for a worker thread: the same slots, colours and sprites (those stay the
    // original's or the cache's, which outlive the copy), with its own look-up state.
    ClassTable(const ClassTable& other)
        : m_pCache(other.m_pCache), m_vecClass(other.m_vecClass), m_vecSlot(other.m_vecSlot),
          m_vecPlaceOffset(other.m_vecPlaceOffset), m_vecDense(other.m_vecDense),
          m_nLast(other.m_nLast), m_vecColors(other.m_vecColors), m_mapColors(other.m_mapColors),
          m_nSharedSlot(~uint32_t(0)) {}
    ClassTable& operator=(const ClassTable&) = delete;

    ClassTable(const DefectRasterScene& scene, bool bWithSprites) : m_pCache(scene.pSprites) {
        const DefectClassCountList& counts = *scene.pClassCounts;
        m_vecClass.reserve(counts.size());
        m_vecSlot.reserve(counts.size());
        m_vecPlaceOffset.reserve(counts.size());
        for (size_t k = 0; k < counts.size(); ++k) {
            const DefectStyle style = ResolveDefectStyle(*scene.pClasses, counts[k].first);
            ClassSlot slot;
            slot.bVisible = style.bVisible && style.fOpacity > 0.0f;
            slot.fSize = style.fMarkSize;
            slot.fQuarterOffset = QuarterOffset(style.fMarkSize);
            slot.nOpaque = PremultipliedPixel(style.nColor, 255);
            slot.nOpacity = static_cast<unsigned>(style.fOpacity * 255.0f + 0.5f);
            slot.pSprites = bWithSprites && slot.bVisible ? Sprites(style) : NULL;
            slot.nSide = slot.pSprites != NULL ? slot.pSprites->nSide : 0;
            slot.bTileSprite = slot.pSprites != NULL && slot.nSide <= kTileSprite;
            slot.nColors = bWithSprites && slot.bVisible ? Colors(slot) : kNoColors;
            m_vecClass.push_back(counts[k].first);
            m_vecSlot.push_back(slot);
            m_vecPlaceOffset.push_back(slot.bVisible ? slot.fQuarterOffset
                                                     : std::numeric_limits<float>::quiet_NaN());
        }
        if (!m_vecClass.empty() && m_vecClass.back() < kDenseClasses) {
            m_vecDense.assign(static_cast<size_t>(m_vecClass.back()) + 1, 0);
            for (size_t k = 0; k < m_vecClass.size(); ++k)
                m_vecDense[m_vecClass[k]] = static_cast<uint32_t>(k);
        }
    }

    // The slot of a class that the index counted (every usable defect's class). Beyond the
    // table, the class of the last defect is tried first: neighbours in a list often share
    // one.
    uint32_t SlotIndex(UINT nClass) {
        if (!m_vecDense.empty())
            return m_vecDense[nClass];
        if (m_nLast >= m_vecClass.size() || m_vecClass[m_nLast] != nClass)
            m_nLast =
                static_cast<size_t>(std::lower_bound(m_vecClass.begin(), m_vecClass.end(), nClass) -
                                    m_vecClass.begin());
        return static_cast<uint32_t>(m_nLast);
    }
    // A slot for any class, in a table that is not empty: its own for a class the index
    // counted, some other for one it did not (only an unusable defect has such a class, and
    // a point defect's centre that is not finite is never placed).
    uint32_t AnySlot(UINT nClass) {
        if (nClass < m_vecDense.size())
            return m_vecDense[nClass];
        if (!m_vecDense.empty())
            return 0;
        const uint32_t nSlot = SlotIndex(nClass);
        return nSlot < m_vecSlot.size() ? nSlot : static_cast<uint32_t>(m_vecSlot.size() - 1);
    }
    bool Empty() const { return m_vecSlot.empty(); }
    uint32_t Size() const { return static_cast<uint32_t>(m_vecSlot.size()); }
    // Per slot, what placing adds to a centre in quarter pixels; not a number for a class
    // that is not drawn, so that its defects are never placed.
    const float* PlaceOffsets() const { return m_vecPlaceOffset.data(); }
    const ClassSlot& Slot(UINT nClass) { return m_vecSlot[SlotIndex(nClass)]; }
    const ClassSlot& At(uint32_t nSlot) const { return m_vecSlot[nSlot]; }
    // The colour table of a visible class, for the marks.
    const uint32_t* ColorTable(uint32_t nSlot) {
        const ClassSlot& slot = m_vecSlot[nSlot];
        if (slot.nColors != kNoColors)
            return &m_vecColors[slot.nColors * 256];
        if (m_nSharedSlot != nSlot) {
            FillColors(slot, m_aShared);
            m_nSharedSlot = nSlot;
        }
        return m_aShared;
    }

private:
    // Sprites are shared by every class of one shape and size, and kept from build to
    // build in the scene's cache when it has one.
    const SpriteSet* Sprites(const DefectStyle& style) {
        if (m_pCache)
            return m_pCache->Sprites(style.nShape, style.fMarkSize);
        const std::pair<int, float> key(style.nShape, style.fMarkSize);
        std::unique_ptr<SpriteSet>& pSet = m_mapSprites[key];
        if (!pSet) {
            pSet.reset(new SpriteSet);
            BuildSpriteSet(style.nShape, style.fMarkSize, *pSet);
        }
        return pSet.get();
    }
    // Colour tables are shared by every class of one colour and opacity.
    size_t Colors(const ClassSlot& slot) {
        const std::pair<uint32_t, unsigned> key(slot.nOpaque, slot.nOpacity);
        std::map<std::pair<uint32_t, unsigned>, size_t>::const_iterator it = m_mapColors.find(key);
        if (it != m_mapColors.end())
            return it->second;
        if (m_mapColors.size() == kColorTables)
            return kNoColors;
        const size_t nTable = m_mapColors.size();
        m_vecColors.resize((nTable + 1) * 256);
        FillColors(slot, &m_vecColors[nTable * 256]);
        m_mapColors[key] = nTable;
        return nTable;
    }

    CDefectSpriteCache* m_pCache;
    std::vector<UINT> m_vecClass;
    std::vector<ClassSlot> m_vecSlot;
    std::vector<float> m_vecPlaceOffset;
    std::vector<uint32_t> m_vecDense;
    size_t m_nLast = 0;
    std::map<std::pair<int, float>, std::unique_ptr<SpriteSet>> m_mapSprites;
    std::vector<uint32_t> m_vecColors; // 256 entries a table
    std::map<std::pair<uint32_t, unsigned>, size_t> m_mapColors;
    uint32_t m_aShared[256];               // the table of a class beyond kColorTables
    uint32_t m_nSharedSlot = ~uint32_t(0); // whose it is
};

} // namespace defect_raster
