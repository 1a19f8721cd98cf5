// Building the mark sprites: the coverage of each pixel, sampled where an edge crosses it,
// and the masks made from it.
#include "raster/sprites.h"

#include "raster/raster.h"

#include "defects/defect_marks.h"

#include <cmath>

namespace defect_raster {

namespace {

// Samples per pixel side where a mark's edge crosses the pixel.
const int kSamples = 16;
// A pixel whose centre lies farther than this from a mark (half the pixel's diagonal)
// holds none of it.
const float kHalfDiagonal = 0.70711f;

// Takes (cx, cy) as the mark's centre within the sprite and works relative to it. The distance
// test and the four-corner test settle pixels clear of the edge, so only pixels near the edge pay
// for the 256 samples.
uint8_t PixelCoverage(int nShape, float fSize, float cx, float cy, int i, int j) {
    const float dx = static_cast<float>(i) + 0.5f - cx;
    const float dy = static_cast<float>(j) + 0.5f - cy;
    if (MarkDistance(nShape, fSize, dx, dy) > kHalfDiagonal)
        return 0;
    // Every shape is convex or, the cross, a union of two upright bars: a pixel whose four
    // corners lie inside is covered whole.
    if (MarkContains(nShape, fSize, dx - 0.5f, dy - 0.5f) &&
        MarkContains(nShape, fSize, dx + 0.5f, dy - 0.5f) &&
        MarkContains(nShape, fSize, dx - 0.5f, dy + 0.5f) &&
        MarkContains(nShape, fSize, dx + 0.5f, dy + 0.5f))
        return 255;
    int nInside = 0;
    for (int b = 0; b < kSamples; ++b)
        for (int a = 0; a < kSamples; ++a)
            if (MarkContains(nShape, fSize, dx - 0.5f + (a + 0.5f) / kSamples,
                             dy - 0.5f + (b + 0.5f) / kSamples))
                ++nInside;
    // Adding 128 before dividing by 256 rounds to nearest: 128 samples inside give 128, one gives
    // 1, and 255 give 254. So 0 means that no sample lay inside and 255 that all did, which the
    // masks built from these values rely on.
    return static_cast<uint8_t>((nInside * 255 + kSamples * kSamples / 2) / (kSamples * kSamples));
}

} // namespace

void BuildSpriteSet(int nShape, float fSize, SpriteSet& set) {
    // A mark whose left edge lies up to three quarters into its first pixel reaches this far.
    set.nSide = static_cast<int>(std::ceil(fSize + 0.75f));
    set.vecCoverage.assign(static_cast<size_t>(kPhases * kPhases) * set.nSide * set.nSide, 0);
    for (int py = 0; py < kPhases; ++py)
        for (int px = 0; px < kPhases; ++px) {
            uint8_t* pCov = const_cast<uint8_t*>(set.Sprite(px, py));
            // The left edge lies px quarters into the first pixel: for size 5 at px 3 the centre
            // is 3.25 and the mark spans 0.75 to 5.75, within the 6 pixels of nSide.
            const float cx = static_cast<float>(px) / kPhases + fSize * 0.5f;
            const float cy = static_cast<float>(py) / kPhases + fSize * 0.5f;
            for (int j = 0; j < set.nSide; ++j)
                for (int i = 0; i < set.nSide; ++i)
                    pCov[j * set.nSide + i] = PixelCoverage(nShape, fSize, cx, cy, i, j);
        }
    // Rounded up: 56 columns need one word a row, 57 need two. Column 60 is then bit 4 of the
    // row's second word.
    set.nChunks = (set.nSide + kChunk - 1) / kChunk;
    set.vecRowMask.assign(static_cast<size_t>(kPhases * kPhases) * set.nSide * set.nChunks, 0);
    for (int py = 0; py < kPhases; ++py)
        for (int px = 0; px < kPhases; ++px) {
            const uint8_t* pCov = set.Sprite(px, py);
            uint64_t* pMask = const_cast<uint64_t*>(set.RowMasks(px, py));
            for (int j = 0; j < set.nSide; ++j)
                for (int i = 0; i < set.nSide; ++i)
                    if (pCov[j * set.nSide + i] != 0)
                        pMask[j * set.nChunks + i / kChunk] |= uint64_t(1) << (i % kChunk);
        }
    // Only marks up to size 8.25 (a side of 9) go on to the tile tables.
    if (set.nSide > kTileSprite)
        return;
    set.vecTileCoverage.assign(
        static_cast<size_t>(kPhases * kPhases) * SpriteSet::kTileRow * SpriteSet::kTileRow, 0);
    // The same coverage again with rows kTileRow apart; bytes of a row past nSide keep the 0 they
    // were assigned.
    for (int py = 0; py < kPhases; ++py)
        for (int px = 0; px < kPhases; ++px)
            for (int j = 0; j < set.nSide; ++j)
                std::memcpy(const_cast<uint8_t*>(set.TileCoverage(px, py)) +
                                j * SpriteSet::kTileRow,
                            set.Sprite(px, py) + j * set.nSide, static_cast<size_t>(set.nSide));
    // Four words for each of 16 phases and 64 offsets within a tile: 4096 words, or 32 KiB, in
    // each of the two tables.
    set.vecTileMask.assign(static_cast<size_t>(kPhases * kPhases) * kTile * kTile * 4, 0);
    set.vecTileWhole.assign(set.vecTileMask.size(), 0);
    for (int py = 0; py < kPhases; ++py)
        for (int px = 0; px < kPhases; ++px) {
            const uint8_t* pCov = set.Sprite(px, py);
            for (int oy = 0; oy < kTile; ++oy)
                for (int ox = 0; ox < kTile; ++ox) {
                    uint64_t* pTiles = &set.vecTileMask[set.TilePlace(px, py, ox, oy)];
                    uint64_t* pWhole = &set.vecTileWhole[set.TilePlace(px, py, ox, oy)];
                    for (int j = 0; j < set.nSide; ++j)
                        for (int i = 0; i < set.nSide; ++i)
                            if (pCov[j * set.nSide + i] != 0) {
                                // With ox = 7 and i = 8, x is 15, the last column of the second
                                // tile, so a side of 9 never needs a third. If y is 10, the pixel
                                // is bit 2 * 8 + 7 = 23 of word 3, the lower right tile.
                                const int x = ox + i, y = oy + j;
                                const uint64_t nBit = uint64_t(1)
                                                      << (y % kTile * kTile + x % kTile);
                                pTiles[(y / kTile) * 2 + x / kTile] |= nBit;
                                if (pCov[j * set.nSide + i] == 255)
                                    pWhole[(y / kTile) * 2 + x / kTile] |= nBit;
                            }
                }
        }
}

} // namespace defect_raster

CDefectSpriteCache::CDefectSpriteCache() : m_nBytes(0), m_nBuild(0) {}

// Defined here, where SpriteSet is complete: the header only declares it, and unique_ptr needs the
// whole type to delete it.
CDefectSpriteCache::~CDefectSpriteCache() {}

void CDefectSpriteCache::BeginBuild() {
    // The budget is tested once: when it is exceeded, every set the last build did not use goes,
    // and those it used stay even if they alone exceed it.
    if (m_nBytes > kSpriteCacheBytes) {
        for (std::map<std::pair<int, float>, Entry>::iterator it = m_mapSets.begin();
             it != m_mapSets.end();) {
            if (it->second.nBuild != m_nBuild) {
                m_nBytes -= it->second.nBytes;
                it = m_mapSets.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Must follow the sweep: raised earlier, the number would make the last build's sets look
    // unused.
    ++m_nBuild;
}

// The cache owns the set returned; the pointer holds until a later BeginBuild drops the set or the
// cache is destroyed.
const defect_raster::SpriteSet* CDefectSpriteCache::Sprites(int nShape, float fSize) {
    Entry& entry = m_mapSets[std::make_pair(nShape, fSize)];
    if (!entry.pSet) {
        std::unique_ptr<defect_raster::SpriteSet> pSet(new defect_raster::SpriteSet);
        try {
            defect_raster::BuildSpriteSet(nShape, fSize, *pSet);
        } catch (...) {
            // Takes out the empty entry that the lookup above inserted, so that Count does not
            // include a set that was never built. The reference entry is dead from here on.
            m_mapSets.erase(std::make_pair(nShape, fSize));
            throw;
        }
        // Capacities, not sizes, as these are what the vectors hold in memory. The sum is stored
        // so that BeginBuild subtracts exactly what was added.
        entry.nBytes = pSet->vecCoverage.capacity() + pSet->vecTileCoverage.capacity() +
                       (pSet->vecRowMask.capacity() + pSet->vecTileMask.capacity() +
                        pSet->vecTileWhole.capacity()) *
                           sizeof(uint64_t);
        entry.pSet = std::move(pSet);
        m_nBytes += entry.nBytes;
    }
    // Stamped on a hit as well as on a new set, which is what keeps a set in use through the next
    // sweep.
    entry.nBuild = m_nBuild;
    return entry.pSet.get();
}
