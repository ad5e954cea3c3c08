/*
 * Lets the user choose a tile size, format and output file, then runs RetileGpkg on the GUI thread
 * and shows its progress. The build blocks onStart, but the progress slot processes events, so
 * clicks and close requests arrive while exec is still on the stack. The m_running flag tells the
 * closing paths which situation they are in: during a build only the Close button, after a
 * question, can end it. A cancelled or failed build has its output removed, while side files that
 * existed beforehand are kept.
 */
#include <norvia/app/RetileDialog.h>

#include <norvia/gui/FileDialogs.h>
#include <norvia/gui/HelpManager.h>
#include <norvia/gui/MessageBox.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/Logger.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/utils/Paths.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QTextEdit>

#include <stdexcept>

namespace norvia {

namespace {

QString title() { return QObject::tr("Построение пирамиды"); }

TypedSettings *typedSettings()
{
    // The read lock covers the lookup only. Callers have to cope with a null result, as onStart
    // does.
    QReadLocker lock(&serviceLocator.lock());
    return serviceLocator.get<TypedSettings>();
}

// The filter's extension: its text between "*" and ")".
QString extensionOf(const QString &filter)
{
    // Cuts at each asterisk and closing bracket: a filter ending in "(*.tif)" gives the text
    // before the asterisk, then ".tif", then an empty rest. Item 1 is the extension with its dot,
    // or an empty string if the filter has no pattern.
    static const QRegularExpression separators(QStringLiteral("[*)]"));
    return filter.split(separators).value(1);
}

bool isSameFile(const QFileInfo &a, const QFileInfo &b)
{
    // Canonical paths resolve symbolic links, so a link to the source counts as the source. Both
    // files must exist, because a missing file has an empty canonical path and two of those would
    // compare equal.
    return a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
}

} // namespace

RetileDialog::RetileDialog(const QFileInfo &source, QWidget *parent)
    : QDialog(parent), m_source(source), m_builder(std::make_unique<RetileGpkg>(source))
{
    setObjectName(QStringLiteral("RetileDialog"));
    setWindowTitle(title());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(376, 312);
    auto *grid = new QGridLayout(this);
    const auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    const auto combo = [this](const char *name, const QStringList &items) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->addItems(items);
        return c;
    };
    const auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    // onStart reads the number before the asterisk from these texts, so new entries must keep that
    // form.
    m_tileSize = combo("comboBoxTileSize", {QStringLiteral("256*256"), QStringLiteral("512*512"),
                                            QStringLiteral("1024*1024"), QStringLiteral("2048*2048")});
    // The row index is passed to the builder as the output kind, so the order of the entries must
    // agree with RetileGpkg's values.
    m_format = combo("cbFormatOutput", {QStringLiteral("GPKG"), QStringLiteral("Gtiff")});
    m_format->setCurrentIndex(RetileGpkg::GeoTiff);
    m_levelsLabel = label("lblLevels", tr("Количество уровней пирамиды:"));
    m_levels = combo("comboBoxLevels", {tr("нет"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                        QStringLiteral("4"), QStringLiteral("5")});
    m_progressLabel = label("label", tr("Прогресс:"));
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setFormat(QStringLiteral("%p%"));
    m_progressBar->setValue(0);
    m_log = button("pushButtonLog", tr("Подробнее"));
    m_start = button("pushButtonStart", tr("Старт"));
    m_close = button("pushButtonClose", tr("Закрыть"));
    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("textEdit"));

    grid->addWidget(label("label_4", tr("Размеры тайла:")), 0, 0, 1, 1);
    grid->addWidget(m_tileSize, 0, 3, 1, 1);
    grid->addWidget(label("label_2", tr("Выходной формат файла:")), 1, 0, 1, 1);
    grid->addWidget(m_format, 1, 3, 1, 1);
    grid->addWidget(m_levelsLabel, 2, 0, 1, 3);
    grid->addWidget(m_levels, 2, 3, 1, 1);
    grid->addWidget(m_progressLabel, 3, 0, 1, 1);
    grid->addWidget(m_progressBar, 3, 1, 1, 3);
    grid->addWidget(m_log, 4, 0, 1, 1);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 4, 1, 1, 1);
    grid->addWidget(m_start, 4, 2, 1, 1);
    grid->addWidget(m_close, 4, 3, 1, 1);
    grid->addWidget(m_text, 5, 0, 1, 4);
    setTabOrder(m_tileSize, m_format);
    setTabOrder(m_format, m_levels);
    setTabOrder(m_levels, m_log);
    setTabOrder(m_log, m_start);
    setTabOrder(m_start, m_close);
    setTabOrder(m_close, m_text);

    connect(m_start, &QPushButton::clicked, this, &RetileDialog::onStart);
    connect(m_close, &QPushButton::clicked, this, &RetileDialog::onClose);
    // The builder makes five levels whatever is chosen.
    m_levels->setCurrentIndex(3);
    m_tileSize->setCurrentText(QStringLiteral("1024*1024"));
    setLogVisible(false);
    m_levelsLabel->hide();
    m_levels->hide();
    // The builder emits on its own thread, so this slot runs directly inside GDAL's progress
    // callback and the build waits until it returns.
    connect(m_builder.get(), &RetileGpkg::progress, this, &RetileDialog::progress);

    gui::HelpManager *help = nullptr;
    {
        // The lock is confined to this block and is released before the help manager is used.
        QReadLocker lock(&serviceLocator.lock());
        help = serviceLocator.get<gui::HelpManager>();
    }
    if (help)
        help->enableFor(this, QStringLiteral("RetileDialog"));
}

RetileDialog::~RetileDialog() = default;

void RetileDialog::setLogVisible(bool visible)
{
    m_text->setVisible(visible);
    m_log->setVisible(visible);
    // Shrinks or grows the window to the rows that are left visible.
    adjustSize();
}

// The Close button is left out on purpose of the run: it is the way to cancel. The format box
// stays usable too, but its value was handed to the builder before the build began.
void RetileDialog::setControlsEnabled(bool enabled)
{
    m_start->setEnabled(enabled);
    m_tileSize->setEnabled(enabled);
}

// Lists those files that exist now: the result and the side files that GDAL or SQLite may place
// next to it. The endings are added to the full name, so "map.tif" is paired with "map.tif.ovr".
QStringList RetileDialog::outputFiles() const
{
    const QString path = m_builder->resultFile().absoluteFilePath();
    QStringList files;
    for (const QString &name : {path, path + QStringLiteral(".aux.xml"), path + QStringLiteral(".ovr"),
                                path + QStringLiteral("-journal"), path + QStringLiteral("-wal"),
                                path + QStringLiteral("-shm")})
        if (QFileInfo(name).isFile())
            files.append(name);
    return files;
}

// Deletes the result even when it is listed in keep, and throws if that fails. Side files listed
// in keep survive, and a failure to delete one of the others is ignored.
void RetileDialog::removeOutput(const QStringList &keep) const
{
    const QString output = m_builder->resultFile().absoluteFilePath();
    for (const QString &file : outputFiles()) {
        if (file == output) {
            if (!QFile::remove(file))
                throw std::logic_error(tr("Не могу удалить файл '%1'").arg(file).toStdString());
        } else if (!keep.contains(file)) {
            QFile::remove(file);
        }
    }
}

void RetileDialog::onStart()
{
    TypedSettings *settings = typedSettings();
    const QString lastPath = settings ? settings->value(DefaultSettingsList::LastSavePath).toString() : QString();
    m_builder->setOutputKind(m_format->currentIndex());
    const int kind = m_builder->outputKind();
    // arg() replaces the lowest-numbered marker present, so %2 works here without a %1.
    const QString filter = kind == RetileGpkg::GeoTiff ? tr("Файлы GeoTiff (%2)").arg(QStringLiteral("*.tif"))
                                                       : tr("Файлы GeoPackage (%2)").arg(QStringLiteral("*.gpkg"));
    const QString start = utils::upPathToExisting(lastPath, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QString path = gui::getSaveFileName(this, tr("Выходной файл"), start, filter);
    if (path.isEmpty())
        return;
    // extensionOf includes the dot, so a typed name "map" becomes "map.tif" or "map.gpkg".
    if (QFileInfo(path).suffix().isEmpty())
        path += extensionOf(filter);
    const QFileInfo output(path);
    // GDAL would overwrite the raster while it reads it.
    if (isSameFile(output, m_source)) {
        gui::messageDlg(gui::WarningMsg(title(), tr("Выходной файл '%1' совпадает с исходным. Выберите другой файл.")
                                                     .arg(QDir::toNativeSeparators(output.absoluteFilePath()))),
                        this);
        return;
    }
    // Has to be set before the snapshot of existing side files below, since outputFiles derives
    // its names from the builder's result file.
    m_builder->setResultFile(output);
    // Takes the part before the asterisk: "1024*1024" gives 1024.
    m_builder->setTileSize(int(m_tileSize->currentText().section(QLatin1Char('*'), 0, 0).toUInt()));

    // Side files that were there before belong to someone else.
    const QStringList before = outputFiles();
    // Must be set before exec, because progress lets close requests in during the build and they
    // are judged by this flag.
    m_running = true;
    setControlsEnabled(false);
    try {
        const RetileGpkg::ResultRetile result = m_builder->exec();
        m_running = false;
        // The builder's flag is asked as well, so a cancel counts even when exec itself reports
        // success.
        if (result == RetileGpkg::Cancelled || m_builder->isCancelled()) {
            QDialog::reject();
            removeOutput(before);
            return;
        }
        // The folder is remembered only after a successful build.
        if (settings)
            settings->setValue(DefaultSettingsList::LastSavePath, output.absolutePath());
        accept();
    } catch (...) {
        m_running = false;
        // The dialog stays open after a failure, so the user can start again with other settings.
        setControlsEnabled(true);
        // The build's own failure is the one reported.
        try {
            removeOutput(before);
        } catch (const std::exception &e) {
            LOG_WARNING("%s", e.what());
        }
        // Rethrows the build's exception; the one caught inside the inner block is finished by now
        // and does not replace it.
        throw;
    }
}

void RetileDialog::onClose()
{
    if (!m_running) {
        QDialog::reject();
        return;
    }
    // During a build this slot is called from within progress, so the builder's thread waits while
    // the question is open.
    if (gui::messageDlg(gui::QuestionMsg(title(), tr("Прервать процесс?")), this) != QMessageBox::Yes)
        return;
    m_builder->cancel();
    // Calls the base class directly, since m_running is still set and the override below would
    // refuse. The dialog closes at once, while onStart is still waiting for exec to stop and then
    // cleans up.
    QDialog::reject();
}

// Escape ends up here, so pressing it during a build does nothing.
void RetileDialog::reject()
{
    if (!m_running)
        QDialog::reject();
}

void RetileDialog::closeEvent(QCloseEvent *event)
{
    // Closing the window from its title bar is refused during a build for the same reason.
    if (m_running)
        event->ignore();
    else
        event->accept();
}

void RetileDialog::progress(const QString &message, int curr, int total)
{
    // The maximum goes first, because QProgressBar ignores a value outside its current range.
    m_progressBar->setMaximum(total);
    m_progressBar->setValue(curr);
    m_progressLabel->setText(message.isEmpty() ? tr("Прогресс:") : tr("%1:").arg(message));
    // Repaints the dialog and delivers clicks in the middle of the build. This is the point from
    // which onClose can run while exec has not returned.
    QCoreApplication::processEvents();
}

} // namespace norvia
