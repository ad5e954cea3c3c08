#pragma once
// Helpers shared by the spatial-file tests: queries through our cursor and
// the on-disk invariants of a pair of files.

#include "../common/MapInvariants.h"
#include "GdalTables.h"

#include <norvia/mimap/SpatialFile.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace norvia::mimap::testing {

inline std::set<int> ourWindow(SpatialFile &file, const Window &w)
{
    file.setCoordFilter({w.x0, w.y0, w.x1, w.y1});
    std::set<int> ids;
    for (int id = file.nextFeatureId(-1); id != -1; id = file.nextFeatureId(id))
        if (!ids.insert(id).second)
            ADD_FAILURE() << "id " << id << " returned twice";
    file.resetCoordFilter();
    return ids;
}

inline QString sibling(const QString &mapPath, const char *suffix)
{
    QString p = mapPath;
    p.chop(3);
    return p + suffix;
}

inline void expectInvariants(const QString &mapPath, MapFacts *facts = nullptr)
{
    InvariantChecker checker;
    EXPECT_EQ(checker.check(mapPath, sibling(mapPath, "id"), facts), "") << mapPath.toStdString();
}

} // namespace norvia::mimap::testing
