#pragma once
// The workspace element of a tile service: a URL element with the tile
// size and levels and the template as written. The template is kept as
// text beside the connection's address: a server group ("[abc].host") is
// no URL, and the first expanded address alone would reopen the service on
// one server under another cache.
//
//   <DataSource type="TmsDataSourceDefinition">
//     <Name>..</Name><Provider>TmsDataProvider</Provider>
//     <Connection><Url>http://a.host/{LEVEL}/{COL}/{ROW}.png</Url><CoordSys>..</CoordSys></Connection>
//     <Template>http://[abc].host/{LEVEL}/{COL}/{ROW}.png</Template>
//     <TileSize>256*256</TileSize><MinLevel>0</MinLevel><MaxLevel>19</MaxLevel>
//   </DataSource>

#include <norvia/gui/mxp/UrlDataSourceDefinitions.h>

namespace norvia::gui::mxp {

// Empty values: tile size (-1, -1), levels -1, template empty.
class TmsDataSourceDefinition : public UrlDataSourceDefinition
{
public:
    QString typeName() const override { return QStringLiteral("TmsDataSourceDefinition"); }

    QString templateUrl;
    QSize tileSize{-1, -1};
    int minLevel = -1;
    int maxLevel = -1;

    void save(QDomElement &element) const override;
    void load(const QDomElement &element) override;
};

} // namespace norvia::gui::mxp
