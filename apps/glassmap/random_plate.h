// A generated plate for demonstrations and benchmarks: a few dense clusters, a scratch or
// two, a sprinkle over the whole plate and some sized stains, in several classes. The same
// count, seed and plate give the same defects on every machine: the generator and its
// distributions are this file's own, not the standard library's.
#pragma once

#include <GlassDefectMap.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace glassmap {

std::vector<CDrawData_Defect> RandomPlate(size_t nCount, uint64_t nSeed, float fWidth,
                                          float fHeight);

// The styles of the generated plate's classes, by class number.
std::vector<std::pair<UINT, CDrawData_DefectClass>> RandomPlateClasses();

} // namespace glassmap
