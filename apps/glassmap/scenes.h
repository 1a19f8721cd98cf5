// A scenes file: one scene of glassmap's options a line, painted one after another in one
// process (glassmap --scenes FILE). Words are separated by blanks; blank lines and lines
// whose first word starts with '#' are skipped.
#pragma once

#include <string>
#include <vector>

namespace glassmap {

struct SceneLine {
    size_t number = 0;             // the line's number in the file, from 1
    std::vector<std::string> args; // its words
};

// The scenes of the file, or false with a one-line error naming it.
bool ReadSceneLines(const std::string& path, std::vector<SceneLine>& scenes, std::string& error);

} // namespace glassmap
