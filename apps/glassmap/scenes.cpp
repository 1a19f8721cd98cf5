/*
 * Turns a text file into lists of words, one list for each line that holds a scene.
 */
#include "scenes.h"

#include <fstream>
#include <sstream>

namespace glassmap {

bool ReadSceneLines(const std::string& path, std::vector<SceneLine>& scenes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "glassmap: --scenes '" + path + "': cannot read the file";
        return false;
    }
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        // Counted before any line is skipped: a scene below two comment lines gets number 3.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        SceneLine scene;
        scene.number = number;
        for (std::string word; words >> word;)
            scene.args.push_back(word);
        if (scene.args.empty() || scene.args[0][0] == '#')
            continue;
        scenes.push_back(std::move(scene));
    }
    // getline also stops on a read error, which only bad() tells from the file's end.
    if (in.bad()) {
        error = "glassmap: --scenes '" + path + "': cannot read the file";
        return false;
    }
    return true;
}

} // namespace glassmap
