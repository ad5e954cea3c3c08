/*
 * A labelled combo box of text encodings. Every entry is a codec name as Qt spells it, and
 * setCharset() turns a requested name into that spelling before searching, so aliases land on one
 * entry. The entry's text is itself the current charset.
 */
#include <norvia/gui/CharsetSelector.h>

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QTextCodec>

namespace norvia::gui {

CharsetSelector::CharsetSelector(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent), m_combo(new QComboBox(this))
{
    auto *layout = new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(tr("Кодировка:"), this);
    label->setBuddy(m_combo);
    layout->addWidget(label);
    layout->addWidget(m_combo, 1);
    m_combo->setObjectName(QStringLiteral("charsetCombo"));
    m_combo->addItems(charsets());
    // Filling an empty combo box selects its first item; -1 undoes that, so currentCharset() is
    // empty until something is chosen. Both happen before the connection below, so no change is
    // signalled during construction.
    m_combo->setCurrentIndex(-1);
    connect(m_combo, &QComboBox::currentTextChanged, this, &CharsetSelector::currentCharsetChanged);
}

CharsetSelector::~CharsetSelector() = default;

QStringList CharsetSelector::charsets()
{
    // Names as Qt spells them, each one iconv also opens (the SQL engine's
    // shapefile module hands them to iconv): Qt calls EUC-KR "windows-949",
    // which iconv does not know.
    static const QStringList names = [] {
        QStringList known;
        for (const char *name : {"UTF-8", "windows-1251", "KOI8-R", "KOI8-U", "IBM866", "ISO-8859-5", "windows-1250",
                                 "windows-1252", "windows-1253", "windows-1254", "windows-1255", "windows-1256",
                                 "windows-1257", "windows-1258", "ISO-8859-1", "ISO-8859-2", "ISO-8859-7",
                                 "ISO-8859-9", "ISO-8859-15", "IBM850", "IBM437", "Big5", "GBK", "Shift_JIS",
                                 "EUC-JP", "UTF-16LE"}) {
            // An encoding Qt has no codec for is left out. The codec's own name is stored instead
            // of the literal, since setCharset() compares with exactly that.
            if (QTextCodec *codec = QTextCodec::codecForName(name))
                known << QString::fromLatin1(codec->name());
        }
        return known;
    }();
    return names;
}

QString CharsetSelector::currentCharset() const
{
    return m_combo->currentText();
}

// An unknown name leaves the selection as it was. An alias such as "latin1" resolves to
// "ISO-8859-1" and selects that entry.
void CharsetSelector::setCharset(const QString &name)
{
    QTextCodec *codec = QTextCodec::codecForName(name.toLatin1());
    if (!codec)
        return;
    const QString qtName = QString::fromLatin1(codec->name());
    int index = m_combo->findText(qtName);
    if (index < 0) {
        // A codec Qt knows but the list lacks is appended to this box only; the shared list of
        // charsets() stays unchanged.
        m_combo->addItem(qtName);
        index = m_combo->count() - 1;
    }
    m_combo->setCurrentIndex(index);
}

} // namespace norvia::gui
