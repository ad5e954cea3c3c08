/*
 * Builds a thematic map over a table layer from the values of an attribute or of a typed
 * expression, and returns the legend of the new layer. createThematicLegend leads: it settles the
 * base layer, gives ThematicDialog a reader callback for the values, and puts the layer the dialog
 * creates into the base layer's group. Table scans run behind a cancelable progress dialog;
 * cancelling comes back as an empty optional, which callers must keep apart from an empty set of
 * values.
 */
#include <norvia/gui/ThematicBuilder.h>

#include <norvia/gui/ChoiceOneDialog.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/TableScan.h>
#include <norvia/gui/ThematicDialog.h>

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

// A single item is taken without asking. Cancelling, an empty selection or a row outside the list
// gives -1, so any other result is a valid index into items; items must not be empty.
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

} // namespace

// The layers and names lists grow together, so the chosen row indexes both. Thematic layers are
// not offered here, though one can be passed straight to createThematicLegend to be replaced. Null
// means either that no layer qualifies or that the user backed out.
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

QList<QVariant> ThematicBuilder::sortedDistinct(const QList<QVariant> &all)
{
    QList<QVariant> values;
    QSet<QString> seen;
    for (const QVariant &value : all) {
        // The prefix keeps null and the empty string apart: null has the key "" and an empty
        // string has "v". Values with the same text count as one whatever their type, so the
        // number 1 and the string "1" share "v1" and the first one met stays.
        const QString key = value.isNull() ? QString() : QStringLiteral("v") + value.toString();
        if (!seen.contains(key)) {
            seen.insert(key);
            values.append(value);
        }
    }
    // Null goes last. Two numbers compare by value, so 9 comes before 10, while as strings "10"
    // would come before "9".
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

// Asks until the service takes the expression or the user gives up.
QString ThematicBuilder::askExpression(const render::TableLayer &layer) const
{
    // Kept outside the loop so that a refused expression is offered again for correction instead
    // of being lost.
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
        // A refusal by the evaluator and an exception from the service both end up as text here,
        // and both lead to another round.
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

// There are three ways out besides a full result: a layer without a table gives an empty map,
// cancelling gives nullopt, and an expression the evaluator refuses throws std::runtime_error,
// which the caller has to catch.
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
    // Shares batch, values and evaluator with the scan callback by reference. That works because
    // the scanning thread is blocked while this runs on the service's thread.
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
                                                    // A blocking queued call to the current thread would
                                                    // deadlock, so the batch is evaluated directly if
                                                    // the scan already runs on the service's thread.
                                                    if (QThread::currentThread() == queries.thread())
                                                        evaluateBatch();
                                                    else
                                                        QMetaObject::invokeMethod(&queries, evaluateBatch,
                                                                                  Qt::BlockingQueuedConnection);
                                                });
    if (!complete)
        return std::nullopt;
    // Evaluates the remainder that never filled a batch: of 1200 features, two batches of 512 are
    // done during the scan and the last 176 here.
    evaluateBatch();
    return values;
}

// Gives one entry per scanned feature, in scan order and with duplicates. A feature whose schema
// lacks the attribute adds a null value, so the number of entries still matches the number of
// features.
std::optional<QList<QVariant>> ThematicBuilder::attributeValues(const render::TableLayer &layer,
                                                                const QString &attribute, QWidget *parent)
{
    QList<QVariant> values;
    if (!layer.table())
        return values;
    const ProgressSpec progress(tr("Чтение значений поля %1").arg(attribute), parent, ProgressSpec::Cancelable,
                                tr("Тематическая карта"));
    const bool complete = scanTableWithProgress(*layer.table(), {attribute}, progress, [&](const dp::Feature &feature) {
        const int index = feature.schema().tryIndexOf(attribute);
        values.append(index >= 0 ? feature.getAttribute(index) : QVariant());
    });
    if (!complete)
        return std::nullopt;
    return values;
}

std::optional<QList<QVariant>> ThematicBuilder::distinctValues(const render::TableLayer &layer,
                                                               const QString &attribute, QWidget *parent)
{
    std::optional<QList<QVariant>> values = attributeValues(layer, attribute, parent);
    if (values)
        *values = sortedDistinct(*values);
    return values;
}

render::LegendItem *ThematicBuilder::createThematicLegend(MapView *view, render::TableLayer *layer) const
{
    if (!view || !view->map())
        return nullptr;
    render::TableLayer *base = layer ? layer : chooseLayer(*view);
    if (!base)
        return nullptr;
    // An empty attribute name is the request for an expression. Nullopt covers a cancelled scan,
    // an abandoned expression and a failed evaluation; only the last shows a message here, because
    // the user caused the others.
    const auto reader = [this, base](const QString &attribute) -> std::optional<ThematicDialog::Values> {
        if (!attribute.isEmpty()) {
            std::optional<QList<QVariant>> values = attributeValues(*base, attribute, m_parent);
            if (!values)
                return std::nullopt;
            return ThematicDialog::Values{render::ThematicValueSource(attribute), std::move(*values)};
        }
        const QString expression = m_queries ? askExpression(*base) : QString();
        if (expression.isEmpty())
            return std::nullopt;
        std::optional<render::ThematicValueSource::FeatureValues> perFeature;
        // An expression accepted in askExpression can still fail when it is prepared again or
        // evaluated on real features.
        try {
            perFeature = expressionValues(*base, expression, *m_queries, m_parent);
        } catch (const std::exception &e) {
            messageDlg(ErrorMsg(tr("Тематическая карта"), QString::fromUtf8(e.what())), m_parent);
            return std::nullopt;
        }
        if (!perFeature)
            return std::nullopt;
        // The values are copied out before the map is moved into the value source below.
        QList<QVariant> values;
        for (const auto &[id, value] : *perFeature)
            values.append(value);
        return ThematicDialog::Values{render::ThematicValueSource(expression, std::move(*perFeature)), values};
    };
    // A thematic map given is changed: the new one takes its place.
    auto *previous = qobject_cast<render::ThematicLayer *>(base);
    ThematicDialog dialog(*base, m_queries != nullptr, reader, m_parent);
    if (previous)
        dialog.takeSettings(*previous);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    // Tells two null results apart: after a cancel the method ends silently, otherwise the user is
    // told that there are no values.
    bool cancelled = false;
    std::unique_ptr<render::ThematicLayer> thematic = dialog.createLayer(&cancelled);
    if (!thematic && cancelled)
        return nullptr;
    if (!thematic) {
        messageDlg(WarningMsg(tr("Тематическая карта"), tr("Нет значений для тематической карты")), m_parent);
        return nullptr;
    }
    render::LayerGroup *group = base->parentGroup() ? base->parentGroup() : view->map()->rootGroup();
    // Above the layer and above its earlier thematic maps: the newest shows on top.
    int index = qMax(group->indexOf(base), 0);
    // Index 0 is the top. With the base at 3, its thematic maps at 1 and 2 and another layer at 0,
    // the walk stops at 1 and the new map goes there. When a map is being replaced the walk is
    // skipped, so the new one takes exactly its position.
    while (!previous && index > 0) {
        const auto *above = qobject_cast<const render::ThematicLayer *>(group->item(index - 1));
        if (!above || above->table() != base->table())
            break;
        --index;
    }
    // Ownership passes from the unique_ptr to the group; the raw pointer stays only to create the
    // legend.
    render::ThematicLayer *added = thematic.release();
    group->insert(index, added);
    render::LegendItem *legend = added->createLegend();
    // Its legend rows go with it.
    if (previous)
        delete group->take(group->indexOf(previous));
    return legend;
}

} // namespace norvia::gui
