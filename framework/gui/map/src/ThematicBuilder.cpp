#include <norvia/gui/ThematicBuilder.h>

#include <norvia/gui/ChoiceOneDialog.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/TableScan.h>

#include <norvia/core/sql/QueryService.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Legend.h>
#include <norvia/render/Map.h>
#include <norvia/render/ThematicLayer.h>

#include <QColor>
#include <QInputDialog>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace norvia::gui {

namespace {

int chooseRow(const QString &title, const QStringList &items, QWidget *parent)
{
    if (items.size() == 1)
        return 0;
    ChoiceOneDialog dialog(title, QString(), parent);
    dialog.addItems(items);
    dialog.selectCurrentIndex(0);
    if (dialog.exec() != QDialog::Accepted || dialog.resultRows().isEmpty())
        return -1;
    const int row = dialog.resultRows().first();
    return row >= 0 && row < items.size() ? row : -1;
}

// Each value once (numbers by value, others by text), nulls last.
QList<QVariant> sortedDistinct(const QList<QVariant> &all)
{
    QList<QVariant> values;
    QSet<QString> seen;
    for (const QVariant &value : all) {
        const QString key = value.isNull() ? QString() : QStringLiteral("v") + value.toString();
        if (!seen.contains(key)) {
            seen.insert(key);
            values.append(value);
        }
    }
    std::stable_sort(values.begin(), values.end(), [](const QVariant &a, const QVariant &b) {
        if (a.isNull() != b.isNull())
            return b.isNull();
        if (dp::SimpleAttributeDefinition::isNumberType(a.userType())
            && dp::SimpleAttributeDefinition::isNumberType(b.userType()))
            return a.toDouble() < b.toDouble();
        return a.toString() < b.toString();
    });
    return values;
}

} // namespace

render::TableLayer *ThematicBuilder::chooseLayer(MapView &view) const
{
    QList<render::TableLayer *> layers;
    QStringList names;
    for (render::Layer *layer : view.map() ? view.map()->layers() : QList<render::Layer *>()) {
        auto *table = qobject_cast<render::TableLayer *>(layer);
        if (table && !qobject_cast<render::ThematicLayer *>(layer)
            && !plainAttributeNames(table->tableSchema()).isEmpty()) {
            layers.append(table);
            names.append(layer->name().isEmpty() ? layer->defaultName() : layer->name());
        }
    }
    if (layers.isEmpty())
        return nullptr;
    const int row = chooseRow(tr("Выберите слой"), names, m_parent);
    return row < 0 ? nullptr : layers[row];
}

ThematicBuilder::Theme ThematicBuilder::chooseTheme(const render::TableLayer &layer) const
{
    QStringList names = plainAttributeNames(layer.tableSchema());
    if (names.isEmpty())
        return {};
    if (m_queries)
        names.append(tr("Выражение..."));
    const int row = chooseRow(tr("Выберите поле"), names, m_parent);
    if (row < 0)
        return {};
    if (m_queries && row == names.size() - 1)
        return {QString(), askExpression(layer)};
    return {names[row], QString()};
}

// Asks until the service takes the expression or the user gives up.
QString ThematicBuilder::askExpression(const render::TableLayer &layer) const
{
    QString text;
    for (;;) {
        QInputDialog dialog(m_parent);
        dialog.setWindowTitle(tr("Выражение"));
        dialog.setLabelText(tr("Значение каждого объекта слоя %1:").arg(layer.name()));
        dialog.setTextValue(text);
        if (execDialog(dialog) != QDialog::Accepted)
            return {};
        text = dialog.textValue().trimmed();
        if (text.isEmpty())
            return {};
        QString problem;
        try {
            const auto evaluator = m_queries->evaluator(layer.tableSchema(), sql::NorviaDialect);
            if (evaluator->setExpression(text))
                return text;
            problem = evaluator->error();
        } catch (const std::exception &e) {
            problem = QString::fromUtf8(e.what());
        }
        messageDlg(ErrorMsg(tr("Тематическая карта"), tr("Выражение \"%1\" не вычисляется: %2").arg(text, problem)),
                   m_parent);
    }
}

std::optional<render::IndividualThematicLayer::FeatureValues>
ThematicBuilder::expressionValues(const render::TableLayer &layer, const QString &expression, sql::QueryService &queries,
                                  QWidget *parent)
{
    render::IndividualThematicLayer::FeatureValues values;
    if (!layer.table())
        return values;
    const auto evaluator = queries.evaluator(layer.tableSchema(), sql::NorviaDialect);
    if (!evaluator->setExpression(expression))
        throw std::runtime_error(evaluator->error().toStdString());
    // The scan reads on a task's thread; the engine's connection belongs to the
    // service's thread, which waits behind the progress dialog: features go
    // there in batches.
    std::vector<dp::Feature> batch;
    const auto evaluateBatch = [&] {
        for (const dp::Feature &feature : batch)
            values[feature.id()] = evaluator->evaluate(feature);
        batch.clear();
    };
    const ProgressSpec progress(tr("Вычисление выражения %1").arg(expression), parent, ProgressSpec::Cancelable,
                                tr("Тематическая карта"));
    const bool complete = scanTableWithProgress(*layer.table(), layer.tableSchema().names(), progress,
                                                [&](const dp::Feature &feature) {
                                                    batch.push_back(feature);
                                                    if (batch.size() < 512)
                                                        return;
                                                    if (QThread::currentThread() == queries.thread())
                                                        evaluateBatch();
                                                    else
                                                        QMetaObject::invokeMethod(&queries, evaluateBatch,
                                                                                  Qt::BlockingQueuedConnection);
                                                });
    if (!complete)
        return std::nullopt;
    evaluateBatch();
    return values;
}

std::optional<QList<QVariant>> ThematicBuilder::distinctValues(const render::TableLayer &layer,
                                                               const QString &attribute, QWidget *parent)
{
    QList<QVariant> values;
    if (!layer.table())
        return values;
    const ProgressSpec progress(tr("Чтение значений поля %1").arg(attribute), parent, ProgressSpec::Cancelable,
                                tr("Тематическая карта"));
    const bool complete = scanTableWithProgress(*layer.table(), {attribute}, progress, [&](const dp::Feature &feature) {
        const int index = feature.schema().tryIndexOf(attribute);
        if (index >= 0)
            values.append(feature.getAttribute(index));
    });
    if (!complete)
        return std::nullopt;
    return sortedDistinct(values);
}

render::LegendItem *ThematicBuilder::createThematicLegend(MapView *view, render::TableLayer *layer) const
{
    if (!view || !view->map())
        return nullptr;
    render::TableLayer *base = layer ? layer : chooseLayer(*view);
    if (!base)
        return nullptr;
    const Theme theme = chooseTheme(*base);
    if (theme.isEmpty())
        return nullptr;
    std::optional<QList<QVariant>> found;
    std::optional<render::IndividualThematicLayer::FeatureValues> perFeature;
    if (theme.expression.isEmpty()) {
        found = distinctValues(*base, theme.attribute, m_parent);
    } else {
        try {
            perFeature = expressionValues(*base, theme.expression, *m_queries, m_parent);
        } catch (const std::exception &e) {
            messageDlg(ErrorMsg(tr("Тематическая карта"), QString::fromUtf8(e.what())), m_parent);
            return nullptr;
        }
        if (perFeature) {
            QList<QVariant> all;
            for (const auto &[id, value] : *perFeature)
                all.append(value);
            found = sortedDistinct(all);
        }
    }
    if (!found)
        return nullptr;
    // Every value gets a class of its own, however many there are.
    const QList<QVariant> &values = *found;
    render::IndividualThematicLayer::ValueStyles styles;
    for (int i = 0; i < values.size(); ++i) {
        const QColor colour = QColor::fromHsv(i * 360 / qMax(values.size(), 1) % 360, 170, 235);
        styles.append({values[i], render::IndividualThematicLayer::colourStyle(colour)});
    }
    auto *thematic = perFeature ? new render::IndividualThematicLayer(base->table(), theme.expression,
                                                                      std::move(*perFeature), styles)
                                : new render::IndividualThematicLayer(base->table(), theme.attribute, styles);
    render::LayerGroup *group = base->parentGroup() ? base->parentGroup() : view->map()->rootGroup();
    group->insert(qMax(group->indexOf(base), 0), thematic);
    return thematic->createLegend();
}

} // namespace norvia::gui
