/*
 * Shows the state of the current map and the number of selected rows in permanent labels of a
 * status bar. setBarForWidget moves the event filter and the map signals from the previous widget
 * to the new one, and showMapState then rewrites scale, coordinate system and snapping. Mouse
 * moves caught by the filter fill the coordinates. The selection count follows its own manager and
 * does not depend on the widget. The free functions turn a view's state into text, and an empty
 * text leaves the label blank.
 */
#include <norvia/gui/StatusBar.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/Table.h>
#include <norvia/gui/MapView.h>

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>

namespace norvia::gui {

QString coordinateTextOf(const MapView &view, const QPointF &scene)
{
    const cs::CoordSystemPtr system = view.mapViewport().coordSystem();
    // Degrees for latitude/longitude systems, otherwise the system's unit name; with no system or
    // an unnamed unit the bare coordinates are returned.
    QString unit;
    if (system)
        unit = system->isLatLong() ? QStringLiteral("°") : system->unit().name();
    const QString point = view.getSceneCoordString(scene);
    return unit.isEmpty() ? point : QStringLiteral("%1 %2").arg(point, unit);
}

QString scaleTextOf(const MapView &view)
{
    const double denominator = view.scaleDenominator();
    // Written as a negation so that NaN is refused along with zero and negative values; infinity
    // has to be stopped before llround, which cannot represent it.
    if (!(denominator > 0) || !std::isfinite(denominator))
        return {};
    // Rounded and grouped by the default locale: 25000.4 becomes 1:25,000 in an English one.
    return QStringLiteral("1:%1").arg(QLocale().toString(qint64(std::llround(denominator))));
}

QString coordSystemNameOf(const MapView &view)
{
    const cs::CoordSystemPtr system = view.mapViewport().coordSystem();
    if (!system)
        return {};
    // A system without a description is shown by its projection string.
    return system->description().isEmpty() ? system->prjStr() : system->description();
}

StatusBar::StatusBar(QWidget *parent)
    : QStatusBar(parent), m_coordinates(new QLabel(this)), m_scale(new QLabel(this)), m_system(new QLabel(this)),
      m_selected(new QLabel(this)), m_snap(new QLabel(this))
{
    setObjectName(QStringLiteral("statusBar"));
    m_coordinates->setObjectName(QStringLiteral("statusCoordinates"));
    m_scale->setObjectName(QStringLiteral("statusScale"));
    m_system->setObjectName(QStringLiteral("statusCoordSystem"));
    m_selected->setObjectName(QStringLiteral("statusSelection"));
    m_snap->setObjectName(QStringLiteral("statusSnap"));
    // Permanent widgets line up from left to right in the order added, so snapping comes first and
    // the coordinates stand at the right end. Temporary messages do not cover them.
    for (QLabel *label : {m_snap, m_selected, m_system, m_scale, m_coordinates})
        addPermanentWidget(label);
}

StatusBar::~StatusBar() = default;

void StatusBar::setBarForWidget(QWidget *widget)
{
    // Setting the same widget again keeps the coordinates on display and does not connect the
    // signals twice.
    if (m_widget == widget)
        return;
    if (m_widget)
        m_widget->removeEventFilter(this);
    // Entries left over from an earlier map, or never connected, do no harm here: disconnecting
    // them simply returns false.
    for (QMetaObject::Connection &connection : m_mapChanges)
        disconnect(connection);
    m_widget = widget;
    // The old position belongs to the previous widget; the label stays empty until the mouse moves
    // over the new one.
    m_coordinates->clear();
    // Any other widget gets no filter and no connections, and showMapState blanks the map labels
    // for it.
    if (auto *view = qobject_cast<MapView *>(widget)) {
        widget->installEventFilter(this);
        m_mapChanges[0] = connect(view, &MapView::viewportChanged, this, &StatusBar::showMapState);
        m_mapChanges[1] = connect(view, &MapView::coordSystemChanged, this, &StatusBar::showMapState);
        m_mapChanges[2] = connect(view, &ItemView::snapModeChanged, this, &StatusBar::showMapState);
    }
    showMapState();
}

void StatusBar::setSelectionManager(dp::SelectionManager *selection)
{
    // Drops whatever this manager has connected to the bar, so a replaced manager no longer
    // triggers counts. A count already queued reads the manager set by then.
    if (m_selection)
        disconnect(m_selection, nullptr, this, nullptr);
    m_selection = selection;
    if (selection)
        // On the next turn: the writer may still hold the manager's lock.
        connect(selection, &dp::SelectionManager::changed, this,
                [this] { QTimer::singleShot(0, this, &StatusBar::showSelectionCount); });
    // Counted at once, since the new manager may already hold a selection and has sent no signal
    // to this bar.
    showSelectionCount();
}

void StatusBar::showMapState()
{
    const auto *view = qobject_cast<MapView *>(m_widget.data());
    m_scale->setText(view ? scaleTextOf(*view) : QString());
    m_system->setText(view ? coordSystemNameOf(*view) : QString());
    m_snap->setText(view && view->snapMode() ? tr("Привязка") : QString());
}

void StatusBar::showSelectionCount()
{
    int count = 0;
    if (m_selection) {
        // The sum runs over all tables with a selection: 3 rows in one and 2 in another show as 5.
        // Zero leaves the label empty.
        for (const dp::Table *table : m_selection->tables())
            count += m_selection->selection(table).size();
    }
    m_selected->setText(count > 0 ? tr("Выбрано: %1").arg(count) : QString());
}

QString StatusBar::coordinateText() const { return m_coordinates->text(); }
QString StatusBar::scaleText() const { return m_scale->text(); }
QString StatusBar::coordSystemText() const { return m_system->text(); }
QString StatusBar::selectionText() const { return m_selected->text(); }
QString StatusBar::snapText() const { return m_snap->text(); }

bool StatusBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && event->type() == QEvent::MouseMove)
        if (auto *view = qobject_cast<MapView *>(m_widget.data()))
            m_coordinates->setText(
                coordinateTextOf(*view, view->mapToScene(static_cast<QMouseEvent *>(event)->localPos())));
    // The event is only observed and goes on to the widget as usual.
    return QStatusBar::eventFilter(watched, event);
}

} // namespace norvia::gui
