#pragma once
// The list behind a style picker: one ready-made style per row, shown as a
// sample picture of a common size.

#include <norvia/render/Style.h>

#include <QAbstractListModel>
#include <QList>
#include <QPixmap>
#include <QSize>

namespace norvia::render {
class Context;
}

namespace norvia::gui {

class DecorationStyleModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit DecorationStyleModel(QObject *parent = nullptr);
    ~DecorationStyleModel() override;

    void setPixmapSize(const QSize &size);
    QSize pixmapSize() const { return m_pixmapSize; }

    // Replaces every row.
    void setStyles(const QList<render::StylePtr> &styles);
    void appendRows(const QList<render::StylePtr> &styles);
    void clear();
    // Null for an index outside the rows.
    render::StylePtr styleAtIndex(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // The sample picture is the decoration role.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // The first row holding an equal style; invalid when none does.
    virtual QModelIndex indexFromItem(const render::StylePtr &style) const;
    // The sample of a row; the base draws nothing.
    virtual QPixmap pixmapAt(const QModelIndex &index) const;

    // Writes a catalogue number into the lower right corner of a sample of
    // the given size, drawn on the context's painter; the painter's state
    // is kept.
    static void drawNumberOverPixmap(const render::Context &context, int number, const QSize &size);

protected:
    // The first row holding a style of kind StyleT that `same` finds equal to
    // the wanted one; invalid when none does or the wanted one is of another kind.
    template <class StyleT, class Same>
    QModelIndex findRow(const render::StylePtr &style, Same same) const
    {
        const auto *wanted = dynamic_cast<const StyleT *>(style.get());
        if (!wanted)
            return QModelIndex();
        for (int row = 0; row < rowCount(); ++row) {
            const QModelIndex at = index(row);
            const auto *candidate = dynamic_cast<const StyleT *>(styleAtIndex(at).get());
            if (candidate && same(*candidate, *wanted))
                return at;
        }
        return QModelIndex();
    }

private:
    QList<render::StylePtr> m_styles;
    QSize m_pixmapSize{32, 32};
};

} // namespace norvia::gui
