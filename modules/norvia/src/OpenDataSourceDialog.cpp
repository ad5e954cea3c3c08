/*
 * Asks whether data is to be opened in a new window or added to the active one. The result is 1
 * for the new window, 2 for the active one and 0 when the dialog is dismissed, unless
 * askDialogAnswerer supplies a reply first. The full name stays in m_name, while the label shows a
 * form cut to its width and recomputed when the label is resized.
 */
#include <norvia/app/OpenDataSourceDialog.h>

#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/WidgetStatePreserve.h>

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

OpenDataSourceDialog::OpenDataSourceDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OpenDataSourceDialog"));
    setWindowTitle(tr("Открытие данных"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(300, 134);
    setMinimumWidth(300);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(3);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *group = new QGroupBox(tr("Данные"), this);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setSpacing(2);
    groupLayout->setContentsMargins(3, 3, 3, 3);
    m_label = new QLabel(group);
    m_label->setObjectName(QStringLiteral("dataName"));
    m_label->setAlignment(Qt::AlignCenter);
    // The elided text must not widen the dialog.
    m_label->setMinimumWidth(1);
    // Ignored also keeps the text set in elide from changing the label's width, which would bring
    // another resize and another elide.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_label->installEventFilter(this);
    groupLayout->addWidget(m_label);

    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    row->addStretch();
    auto *column = new QVBoxLayout;
    m_newWindow = new QPushButton(tr("Открыть в новом окне"), group);
    m_newWindow->setObjectName(QStringLiteral("openInNewWindow"));
    m_activeWindow = new QPushButton(tr("Добавить в активное окно"), group);
    m_activeWindow->setObjectName(QStringLiteral("openInActiveWindow"));
    for (QPushButton *button : {m_newWindow, m_activeWindow}) {
        button->setMaximumWidth(243);
        column->addWidget(button);
    }
    // Pressing Enter thus gives result 2.
    m_activeWindow->setDefault(true);
    row->addLayout(column);
    groupLayout->addLayout(row);
    layout->addWidget(group);

    m_applyForAll = new QCheckBox(tr("Применить для всех"), this);
    m_applyForAll->setObjectName(QStringLiteral("mApplyForAll"));
    layout->addWidget(m_applyForAll);

    // 1 equals QDialog::Accepted but 2 does not, so a caller must compare the numbers instead of
    // testing for Accepted.
    connect(m_newWindow, &QPushButton::clicked, this, [this] { done(1); });
    connect(m_activeWindow, &QPushButton::clicked, this, [this] { done(2); });
    new norvia::gui::WidgetStatePreserve(this, QStringLiteral("OpenDataSource"));
}

void OpenDataSourceDialog::setDataName(const QString &name)
{
    m_name = name;
    elide();
}

QString OpenDataSourceDialog::shownName() const
{
    return m_label->text();
}

bool OpenDataSourceDialog::isApplyForAll() const
{
    return m_applyForAll->isChecked();
}

void OpenDataSourceDialog::setApplyForAll(bool on)
{
    m_applyForAll->setChecked(on);
}

int OpenDataSourceDialog::exec()
{
    norvia::gui::DialogRequest request;
    request.kind = norvia::gui::DialogRequest::Modal;
    request.title = windowTitle();
    request.text = m_name;
    if (const auto answer = norvia::gui::askDialogAnswerer(request)) {
        // Nothing is shown in this branch: the check box and the result are set as if the user had
        // answered, so isApplyForAll and result() agree with the returned value.
        m_applyForAll->setChecked(answer->checked);
        setResult(answer->button);
        return answer->button;
    }
    return QDialog::exec();
}

bool OpenDataSourceDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && event->type() == QEvent::Resize)
        elide();
    // Not consumed here, so the label still handles its own resize.
    return QDialog::eventFilter(watched, event);
}

void OpenDataSourceDialog::elide()
{
    // Cutting in the middle keeps both the start of a path and the file's extension in view; the
    // tooltip has the name whole.
    m_label->setText(m_label->fontMetrics().elidedText(m_name, Qt::ElideMiddle, m_label->width()));
    m_label->setToolTip(m_name);
}
