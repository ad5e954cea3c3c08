#pragma once
// One style per geometry style class; a geometry draws with the style of
// its class.

#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/Style.h>

#include <QVarLengthArray>

#include <utility>

namespace norvia::render {

using ClassStylePair = std::pair<GeometryStyleClassPtr, StylePtr>;
using ClassStylePairs = QVarLengthArray<ClassStylePair, 5>;

class CollectionStyle : public Style
{
public:
    // No parts; classes by id come from the process's manager.
    CollectionStyle();
    explicit CollectionStyle(const ClassStylePairs &pairs);
    // Clones every part.
    CollectionStyle(const CollectionStyle &other);
    CollectionStyle &operator=(const CollectionStyle &other);

    QString class_id() const override;
    CollectionStyle *clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

    // Stores the style for the class, replacing the class's earlier one.
    virtual void setStyle(const GeometryStyleClassPtr &cls, const StylePtr &style);
    // The same for the class of the id; an id the manager does not know is ignored.
    virtual void setStyle(const QString &id, const StylePtr &style);

    const ClassStylePairs &classStylePairs() const { return m_pairs; }
    StylePtr style(const QString &id) const;
    StylePtr style(const GeometryStyleClassPtr &cls) const;
    // The style of the geometry's class, or null.
    StylePtr style(const geometry::GeometryConstPtr &geometry) const;

    // May be null: then classes are known only through the parts.
    GeometryStyleManager *styleManager() const { return m_manager; }
    void setStyleManager(GeometryStyleManager *manager) { m_manager = manager; }

protected:
    void draw_impl(const geometry::GeometryConstPtr &geometry, const Context &ctx) const override;
    // The same classes with equal styles, in any order.
    bool isEqual_impl(const Style *other) const override;

private:
    ClassStylePairs m_pairs;
    GeometryStyleManager *m_manager;
};

} // namespace norvia::render
