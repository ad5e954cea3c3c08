#pragma once
// The command line both query programs take, and the windows it names:
//   PROGRAM FILE                                   every feature
//   PROGRAM FILE --bbox MINX MINY MAXX MAXY        the features of one window
//   PROGRAM FILE --windows N MINX MINY MAXX MAXY   N random 1-degree windows in that area
// Both print the number of features read.

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace norvia::bench {

struct Window
{
    double minX, minY, maxX, maxY;
};

struct QueryArgs
{
    std::string path;
    std::vector<Window> windows; // empty: every feature
    bool ok = false;
};

inline QueryArgs parseQueryArgs(int argc, char **argv)
{
    QueryArgs args;
    if (argc < 2)
        return args;
    args.path = argv[1];
    if (argc == 2) {
        args.ok = true;
    } else if (argc == 7 && std::strcmp(argv[2], "--bbox") == 0) {
        args.windows.push_back({std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5]), std::atof(argv[6])});
        args.ok = true;
    } else if (argc == 8 && std::strcmp(argv[2], "--windows") == 0) {
        const int n = std::atoi(argv[3]);
        const Window area{std::atof(argv[4]), std::atof(argv[5]), std::atof(argv[6]), std::atof(argv[7])};
        std::mt19937 random(7);
        const auto unit = [&random] { return double(random()) / double(std::mt19937::max()); };
        for (int i = 0; i < n; ++i) {
            const double x = area.minX + unit() * (area.maxX - area.minX - 1);
            const double y = area.minY + unit() * (area.maxY - area.minY - 1);
            args.windows.push_back({x, y, x + 1, y + 1});
        }
        args.ok = n > 0;
    }
    return args;
}

} // namespace norvia::bench
