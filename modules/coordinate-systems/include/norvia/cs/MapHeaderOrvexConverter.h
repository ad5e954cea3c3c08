#pragma once
// Turns the projection block of a MAP header into coordinate-system clause
// text and back, compares blocks and writes their bounds, log and catalogue
// forms. Stateless; usable from any thread. Reading and writing earth
// clauses need the catalogue of the default factory.

#include "norvia/cs/TABProjInfo.h"

#include <QRectF>
#include <QString>

#include <stdexcept>

namespace norvia::cs {

// A clause with too few items to read.
class NotEnoughtParamsException : public std::logic_error
{
public:
    NotEnoughtParamsException();
};

class MapHeaderOrvexConverter
{
public:
    // 999 and 9999: datums given by their numbers in the clause.
    static bool isUserDatum(int datum);
    // a is the pattern: its unset ellipsoid, units and affine units match anything.
    static bool compareTabProjInfo(const TABProjInfo_t &a, const TABProjInfo_t &b, bool withAffine, bool withBounds);
    // Whatever the bounds flag says.
    static QRectF boundForTabProj(const TABProjInfo_t &info);

    // "Earth Projection ..." or "NonEarth Units ...", without the keyword.
    QString tabProjInfoToString(const TABProjInfo_t &info) const;
    // Reads a clause with or without its leading keyword; throws
    // CoordSystemException or NotEnoughtParamsException.
    TABProjInfo_t prjStrToTABProjInfo(const QString &text) const;
    // Fills %1 ... %22 (see tabProjInfoToInnerString for their order).
    QString tabProjInfoToTemplateString(const TABProjInfo_t &info, const QString &templateText) const;
    QString tabProjInfoToInnerString(const TABProjInfo_t &info) const;
    // The <cs .../> element of the bounds catalogue.
    QString prjStrToXml(const QString &text) const;
};

} // namespace norvia::cs
