#pragma once
// The features of a selection held in memory as compact rows: a batch packs
// each feature's id and values into one byte buffer, with the styles and
// coordinate systems its rows use kept once; the cursor makes each feature
// again from its row as it reaches it. Values of kinds the packing does not
// know stay as they are beside the bytes.

#include <norvia/dp/Cursor.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/render/Style.h>

#include <QByteArray>

#include <memory>
#include <vector>

namespace norvia::ogr_rows {

class RowBatch
{
public:
    void append(const dp::Feature &feature);
    int count() const { return int(m_offsets.size()); }
    // Gives `feature` (of the schema the rows were packed from) row `row`'s
    // id and values, nothing modified.
    void restore(int row, dp::Feature &feature) const;

private:
    // Rows a batch is expected to hold.
    static constexpr int ExpectedRows = 2048;
    void packValue(const QVariant &value);
    void unpackInto(const char *&p, QVariant &value) const;
    // The index of an equal style already held, else of this one added; -1 when it is not to be shared.
    int styleIndex(const render::StylePtr &style);
    int systemIndex(const geometry::PointImpl &point);
    template <class T>
    void put(const T &value);

    QByteArray m_bytes;
    std::vector<quint32> m_offsets;
    std::vector<QVariant> m_others;
    std::vector<render::StylePtr> m_styles;
    // A point of each coordinate system the batch's points have.
    std::vector<std::unique_ptr<geometry::PointImpl>> m_systemPoints;
};

using RowBatches = std::vector<RowBatch>;

// Delivers the rows of the batches in order. A feature nobody else holds
// is refilled for the next row; item() stays valid until the next moveNext.
class HeldRowsCursor : public dp::Cursor
{
public:
    HeldRowsCursor(dp::TableSchema schema, RowBatches batches);

    dp::FeaturePtr item() const override { return m_current ? m_feature : nullptr; }
    bool moveNext() override;
    bool atEnd() const override;

private:
    dp::TableSchema m_schema;
    RowBatches m_batches;
    size_t m_batch = 0;
    int m_row = -1;
    bool m_current = false;
    dp::FeaturePtr m_feature;
};

} // namespace norvia::ogr_rows
