#include "random_plate.h"

#include <algorithm>
#include <cmath>

namespace glassmap {
namespace {

// SplitMix64: small, fast, and the same everywhere.
class Random {
public:
    // Zero is a usable seed, because Next() adds a non-zero constant before it mixes.
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Uniform(double a, double b) { return a + (b - a) * Unit(); }
    // Standard normal, by the Box-Muller transform.
    double Normal() {
        // Unit() can return 0 but not 1, so u lies in (0, 1] and the logarithm below stays finite.
        const double u = 1.0 - Unit(), v = Unit();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }
    // An index from 0 to n - 1 for the small counts used here: with n = 4, a draw of 0.99 gives 3.
    size_t Below(size_t n) { return static_cast<size_t>(Unit() * static_cast<double>(n)); }

private:
    uint64_t m_state;
};

enum Class : UINT { kParticle, kChip, kScratch, kPit, kBubble, kInclusion, kStain };

struct Cluster {
    double x, y, sigma;
};
struct Scratch {
    double x0, y0, x1, y1;
};

} // namespace

std::vector<CDrawData_Defect> RandomPlate(size_t nCount, uint64_t nSeed, float fWidth,
                                          float fHeight) {
    Random random(nSeed);
    const double w = fWidth, h = fHeight, size = std::min(w, h);

    std::vector<Cluster> clusters(3 + random.Below(4));
    for (Cluster& c : clusters)
        c = {random.Uniform(0.15, 0.85) * w, random.Uniform(0.15, 0.85) * h,
             random.Uniform(0.012, 0.05) * size};
    std::vector<Scratch> scratches(1 + random.Below(2));
    for (Scratch& s : scratches) {
        const double cx = random.Uniform(0.2, 0.8) * w, cy = random.Uniform(0.2, 0.8) * h;
        const double angle = random.Uniform(0.0, 3.141592653589793);
        const double half = random.Uniform(0.15, 0.35) * std::hypot(w, h);
        s = {cx - half * std::cos(angle), cy - half * std::sin(angle), cx + half * std::cos(angle),
             cy + half * std::sin(angle)};
    }

    std::vector<CDrawData_Defect> defects(nCount);
    for (size_t i = 0; i < nCount; ++i) {
        CDrawData_Defect& d = defects[i];
        d.m_nID = static_cast<int>(std::min<size_t>(i + 1, 0x7FFFFFFF));
        const double kind = random.Unit();
        double x, y;
        if (kind < 0.62) {
            // Clusters: most of the defects, piled up where something went wrong.
            const Cluster& c = clusters[random.Below(clusters.size())];
            x = c.x + c.sigma * random.Normal();
            y = c.y + c.sigma * random.Normal();
            d.m_nClass = random.Unit() < 0.8 ? kParticle : kChip;
        } else if (kind < 0.78) {
            // Along a scratch, a little to either side of it.
            const Scratch& s = scratches[random.Below(scratches.size())];
            const double t = random.Unit(), jitter = 0.002 * size * random.Normal();
            const double len = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
            x = s.x0 + t * (s.x1 - s.x0) - jitter * (s.y1 - s.y0) / len;
            y = s.y0 + t * (s.y1 - s.y0) + jitter * (s.x1 - s.x0) / len;
            d.m_nClass = kScratch;
        } else if (kind < 0.995) {
            // The sprinkle over the whole plate.
            x = random.Uniform(0.0, w);
            y = random.Uniform(0.0, h);
            const double c = random.Unit();
            d.m_nClass = c < 0.5 ? kPit : c < 0.8 ? kBubble : kInclusion;
        } else {
            // Stains with an extent of their own.
            x = random.Uniform(0.0, w);
            y = random.Uniform(0.0, h);
            d.m_nClass = kStain;
            // One draw a statement: the order of a call's arguments is the compiler's to
            // choose, and the plate must be the same under every compiler. The height is
            // drawn first, as GCC did, so that the plates made so far stay as they were.
            const double height = random.Uniform(0.002, 0.02) * size;
            const double width = random.Uniform(0.002, 0.02) * size;
            d.m_szSize = D2D1::SizeF(static_cast<FLOAT>(width), static_cast<FLOAT>(height));
        }
        // On the plate: what a cluster or a scratch throws beyond its edge stays at the edge.
        d.m_ptPos = D2D1::Point2F(static_cast<FLOAT>(std::min(w, std::max(0.0, x))),
                                  static_cast<FLOAT>(std::min(h, std::max(0.0, y))));
    }
    return defects;
}

std::vector<std::pair<UINT, CDrawData_DefectClass>> RandomPlateClasses() {
    struct Style {
        UINT nClass;
        const char* name;
        UINT color;
        int shape;
        float size;
    };
    // Colours of the control's palette, in its order.
    static const Style kStyles[] = {
        {kParticle, "Particle", 0xD55E00, 1, 3.0f}, {kChip, "Chip", 0x0072B2, 3, 5.0f},
        {kScratch, "Scratch", 0x009E73, 0, 2.0f},   {kPit, "Pit", 0xCC79A7, 0, 3.0f},
        {kBubble, "Bubble", 0xE69F00, 1, 4.0f},     {kInclusion, "Inclusion", 0x56B4E9, 4, 5.0f},
        {kStain, "Stain", 0x000000, 0, 5.0f}};
    std::vector<std::pair<UINT, CDrawData_DefectClass>> classes;
    for (const Style& s : kStyles) {
        CDrawData_DefectClass style;
        style.m_strName = s.name;
        style.m_nColor = s.color;
        style.m_nShape = s.shape;
        style.m_fMarkSize = s.size;
        style.m_fOpacity = s.nClass == kStain ? 0.6f : 1.0f;
        classes.push_back(std::make_pair(s.nClass, style));
    }
    return classes;
}

} // namespace glassmap
