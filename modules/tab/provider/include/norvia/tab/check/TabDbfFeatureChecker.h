#pragma once
// Inner consistency of one TAB table's files: DAT records against the ID
// file, the ID file against the spatial index, stored extents against those
// below them, the coordinate-block chains of every object block, and the use
// of every block of the MAP file. Reads only; findings come back as issues.

#include <QString>
#include <QVariant>

#include <cstdint>
#include <map>
#include <vector>

namespace dbf {
class DbfTable;
}

namespace norvia {

namespace map {
class MapFile;
}

class TabDbfFeatureChecker
{
public:
    enum Check : uint8_t {
        CheckDatId = 1,
        CheckIdIndex = 2,
        CheckExtents = 4,
        CheckCoordChains = 16,
        CheckBlocks = 32,
        CheckAll = 63,
    };
    enum Level : uint8_t { Error = 0, Warning = 1, Information = 2 };

    struct Issue
    {
        uint8_t message = 0; // 0..23, see issueText
        uint8_t level = Error;
        std::map<int, QVariant> details;
    };

    explicit TabDbfFeatureChecker(uint8_t checks) : m_checks(uint8_t(checks & 63)) {}

    // `dat` may be null, which drops CheckDatId.
    std::vector<Issue> check(map::MapFile &map, dbf::DbfTable *dat) const;

    // What a table does while opening: with NORVIA_CHECK_MI_FILES set, every
    // check runs and each issue becomes one notification titled after the
    // TAB file. Answers the issues (none when the variable is unset).
    static std::vector<Issue> checkAtOpening(const QString &tabPath, map::MapFile &map);

private:
    uint8_t m_checks;
};

// One Russian line: level, message and the details in key order.
QString issueText(const TabDbfFeatureChecker::Issue &issue);

} // namespace norvia
