/*
 * Builds coordinate systems from CoordSys clauses, PROJ strings, WKT, EPSG and ESRI codes and
 * Oracle SRIDs. The work is done by two methods: createFromPrj for clauses, on top of
 * createWithoutDescription, and createFromProj for PROJ strings. The other creators look up or
 * convert their input, pass it to one of these and then overwrite the source parameters, so that
 * the system remembers what it was asked for. Bad input is reported by exceptions of two kinds,
 * std::invalid_argument and CoordSystemException. One default factory is shared by the whole
 * process behind a read-write lock.
 */
#include "norvia/cs/OrvexFactory.h"

#include "GdalSpatialReference.h"
#include "norvia/cs/ClauseParts.h"
#include "norvia/cs/CoordSystemText.h"
#include "norvia/cs/CoordSystemUtils.h"
#include "norvia/cs/Exceptions.h"
#include "norvia/cs/MapHeaderOrvexConverter.h"
#include "norvia/cs/OrvexRect.h"
#include "norvia/cs/ProjLibMetadata.h"
#include "norvia/cs/ProjectionParamsManager.h"
#include "norvia/cs/TorvelCoordSystem.h"
#include "norvia/cs/UserCoordSystem.h"
#include "norvia/cs/WebMercator.h"

#include <norvia/Logger.h>

#include <cpl_error.h>
#include <ogr_srs_api.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QReadLocker>
#include <QRegularExpression>
#include <QWriteLocker>

#include <cmath>
#include <mutex>
#include <stdexcept>

namespace norvia::cs {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("norvia::cs::OrvexFactory", text); }

// The lock guards the pointer, not the contents of the factory it points to.
struct DefaultInstance
{
    QReadWriteLock lock;
    std::shared_ptr<OrvexFactory> factory;
};

DefaultInstance &defaultInstance()
{
    // Never destroyed: at exit the factory's catalogues go with the process,
    // not one by one (their destruction cost a whole start's worth of frees).
    static DefaultInstance *const instance = new DefaultInstance;
    return *instance;
}

constexpr int kWebMercatorDatum = 157;
const char *const kOracleFile = "OracleSRID.xml";

const QRegularExpression &projStartPattern()
{
    // Leading blanks are accepted, but +proj= must be the first parameter: a text that starts with
    // +datum= is refused.
    static const QRegularExpression re(QStringLiteral("^\\s*\\+proj="));
    return re;
}

const QRegularExpression &wktNamePattern()
{
    // Group 2 is the quoted name, made of word characters, blanks and hyphens. A name with a
    // slash, such as "WGS 84 / UTM zone 37N", does not match.
    static const QRegularExpression re(QStringLiteral("^(\\s*GEOGCS|PROJCS|LOCAL_CS)\\s*\\[\\s*\"([\\w\\s-]*)\""));
    return re;
}


// x' = A·x + B·y + C·k, y' = D·x + E·y + F·k with k the ratio of the affine
// unit to the system's unit.
void applyAffine(CoordSystem &system, const LinearUnit *unit, const double (&p)[6])
{
    // The offsets C and F are in the affine unit and have to be brought to the system's unit. With
    // conversions of 1000 and 1, k is 1000 and an offset of 5 becomes 5000. Without a unit they
    // are used as they stand.
    const double k = unit ? unit->conversion() / system.unit().conversion() : 1.0;
    // QTransform multiplies a row vector by the matrix, so A and D share the first row, B and E
    // the second, and the offsets fill the third.
    auto transform = std::make_unique<QTransform>(p[0], p[3], 0.0, p[1], p[4], 0.0, p[2] * k, p[5] * k, 1.0);
    // The unit is left out when k equals 1 to about twelve digits. A geographic system keeps a
    // given unit even then.
    if (!unit || (std::fabs(k - 1) * 1e12 <= std::min(std::fabs(k), 1.0) && !system.isLatLong()))
        system.setAffineTransform(std::move(transform));
    else
        system.setAffineTransform(std::move(transform), *unit);
}

// GDAL keeps the last error until it is reset, so the caller has to reset it before the call it
// wants to report on.
QString gdalError() { return QString::fromUtf8(CPLGetLastErrorMsg()); }

} // namespace

std::shared_ptr<OrvexFactory> OrvexFactory::defaultOrvexFactory()
{
    DefaultInstance &instance = defaultInstance();
    // The pointer is copied under the lock, so a caller keeps its factory alive even if another
    // one is set meanwhile. It is null until a factory has been set.
    QReadLocker locker(&instance.lock);
    return instance.factory;
}

void OrvexFactory::setDefaultOrvexFactory(std::shared_ptr<OrvexFactory> factory)
{
    DefaultInstance &instance = defaultInstance();
    {
        QWriteLocker locker(&instance.lock);
        instance.factory.swap(factory);
    }
    // The previous instance goes here, outside the lock.
}

OrvexFactory::OrvexFactory(const QDir &resourceDir, const QDir &userDir, const QString &language)
    : m_resourceDir(resourceDir), m_language(language), m_orvexRect(std::make_shared<OrvexRect>()),
      m_projectionParams(std::make_shared<ProjectionParamsManager>()),
      m_userSystems(std::make_shared<UserCoordSystem>(userDir)),
      m_clauseReferences(std::make_unique<ClauseReferenceCache>()),
      m_torvel(std::make_shared<TorvelCoordSystem>(
          [this](const QString &clause) { return createWithoutDescription(clause); }))
{
    // A missing directory is logged and construction goes on; createFromOracleSRID, which reads
    // from it, then fails when it opens its file.
    if (!m_resourceDir.exists())
        LOG_ERROR().noquote() << QStringLiteral("Путь с ресурсами неверен:%1").arg(m_resourceDir.absolutePath());
    LOG_TRACE().noquote() << QStringLiteral("Системные ресурсы КС: %1").arg(m_resourceDir.absolutePath());
    LOG_TRACE().noquote() << QStringLiteral("Пользовательские ресурсы КС: %1").arg(userDir.absolutePath());
}

OrvexFactory::OrvexFactory(const QString &resourcePath, const QString &userPath, const QString &language)
    : OrvexFactory(QDir(resourcePath), QDir(userPath), language)
{
}

OrvexFactory::~OrvexFactory() = default;

LinearUnit OrvexFactory::unitById(LinearUnit::MIUnitCode code) const
{
    // An unknown code gives a default LinearUnit instead of an exception.
    const MIUnitConvParam *unit = m_projectionParams->unitByID(code, std::nothrow);
    return unit ? LinearUnit(*unit) : LinearUnit();
}

LinearUnit OrvexFactory::areaUnitById(LinearUnit::MIUnitCode code) const
{
    // Area units follow the same rule as unitById: an unknown code gives a default unit.
    const MIAreaConvParam *unit = m_projectionParams->areaUnitByID(code, std::nothrow);
    return unit ? LinearUnit(*unit) : LinearUnit();
}

CoordSystemPtr OrvexFactory::createWithoutDescription(const QString &text) const
{
    // Errors raised directly in this method are std::invalid_argument, while createFromWkt reports
    // the same empty text with CoordSystemException. A caller that accepts several formats has to
    // handle both.
    if (text.isEmpty())
        throw std::invalid_argument(tr("Строка КС пустая").toStdString());
    const MapHeaderOrvexConverter converter;
    // The text is parsed, written out in normal form and, if that differs, parsed again. The
    // reference and the source data thus describe the same normalised clause, however the input
    // was spelled.
    const TABProjInfo_t first = converter.prjStrToTABProjInfo(text);
    const QString normalised = converter.tabProjInfoToString(first);
    // A text already in its normal form (as MAP headers give it) parses to the same values.
    const bool isNormal = text == normalised || text == QLatin1String("CoordSys ") + normalised;
    const TABProjInfo_t second = isNormal ? first : converter.prjStrToTABProjInfo(normalised);

    handles::SharedOgrSpatialReference srs = m_clauseReferences->reference(normalised, second, *m_projectionParams);
    auto system = std::make_shared<CoordSystem>();
    CoordSystem::SourceData source{CoordSystem::Prj, normalised};
    if (isIgnoredProjection(second.nProjId))
        throw std::invalid_argument(tr("Неподдерживаемая проекция").toStdString());
    system->setSourceParameters(std::move(source));
    // This has to be read before the reference is moved into the system on the next line.
    const bool local = OSRIsLocal(srs.get()) != 0;
    system->setOGRSpatialReference(std::move(srs));

    QString proj = system->projStr();
    // Web Mercator is recognised by its datum number here, and its PROJ string is replaced before
    // the descriptor is made from it. Local systems are left alone.
    if (!local && second.nDatumId == kWebMercatorDatum)
        proj = webMercatorProjString(proj);
    system->setProj4(createDescriptor(proj));

    if (second.nAffineFlag) {
        // This lookup yields a reference, so unlike in unitById there is no fallback to a default
        // unit.
        const LinearUnit unit = m_projectionParams->unitByID(second.nAffineUnits);
        const double params[6] = {second.dAffineParamA, second.dAffineParamB, second.dAffineParamC,
                                  second.dAffineParamD, second.dAffineParamE, second.dAffineParamF};
        // Needs the spatial reference to be in place already, because applyAffine reads the
        // system's unit and whether it is geographic.
        applyAffine(*system, &unit, params);
    }
    // The rectangle comes from the first parse, so it has the numbers of the given text and not
    // those read back from the normalised one.
    if (second.nBoundsFlag)
        system->setClauseRect(MapHeaderOrvexConverter::boundForTabProj(first));
    return system;
}

// Adds a description and, if known, an EPSG code to a system built from a clause. The name is
// sought in m_torvel, then among the user's systems, and the clause itself is the last resort, so
// the description is not left empty when nothing is found.
CoordSystemPtr OrvexFactory::createFromPrj(const QString &text) const
{
    if (hasProjLog())
        LOG_DEBUG().noquote() << QStringLiteral("OrvexFactory.createFromPrj = %1").arg(text);
    CoordSystemPtr system = createWithoutDescription(text);
    const QString clause = system->prjStr();
    if (hasProjLog())
        LOG_DEBUG().noquote() << QStringLiteral("OrvexFactory.createFromPrj(fixed) = %1").arg(clause);
    // The second search, with the flag set, runs when the first gives no name, and its result
    // replaces both the name and the code.
    QPair<QString, int> named = m_torvel->getHumanReadableTextWithEpsg(*system, false);
    if (named.first.isEmpty())
        named = m_torvel->getHumanReadableTextWithEpsg(*system, true);
    QString description = named.first;
    if (description.isEmpty()) {
        // The system just built stands for its source data here: no second build.
        const CoordSystemPtr user = m_userSystems->getCoordSystem(system, CoordSystem::NoExtraCheck);
        if (user)
            description = user->description();
    }
    system->setDescription(description.isEmpty() ? clause : description);
    // Without a code from the search the system's own EPSG state is left untouched.
    if (named.second != CoordSystem::EPSG_UNDEFINDED)
        system->setEpsg(named.second);
    return system;
}

CoordSystemPtr OrvexFactory::createNonEarth(int unitCode, QRectF bounds) const
{
    const MIUnitConvParam &unit = m_projectionParams->unitByID(unitCode);
    QString text = QStringLiteral("CoordSys NonEarth Units \"%1\"").arg(unit.name());
    // An empty or inverted rectangle adds no bounds. For a unit named "m" the clause is then just
    // CoordSys NonEarth Units "m".
    if (bounds.width() > 0 && bounds.height() > 0)
        text += boundsClause(bounds);
    return createFromPrj(text);
}

const QList<CoordSystemPtr> &OrvexFactory::cropCoordSystems() const
{
    // The list is shared by all factories in the process: the first caller builds it, and later
    // ones get those same systems. call_once makes concurrent first calls wait for it.
    static QList<CoordSystemPtr> systems;
    static std::once_flag once;
    std::call_once(once, [this] {
        for (const char *clause : {"CoordSys Earth Projection,4,104,7,0,90,90", "CoordSys Earth Projection,4,104,7,90,90,90"})
            systems.append(createWithoutDescription(QString::fromLatin1(clause)));
    });
    return systems;
}

CoordSystemPtr OrvexFactory::resetRectCsToDefault(const CoordSystemPtr &system) const
{
    // The change is made on a clone, so other holders of the given system do not see it.
    CoordSystemPtr copy = system->clone();
    const QRectF rect = m_orvexRect->rect(copy);
    // If no usable rectangle is known, the clone keeps the one it came with.
    if (rect.width() > 0 && rect.height() > 0)
        copy->setRectCoordSystem(rect);
    return copy;
}

void OrvexFactory::setAffineParams(CoordSystem &system, const QStringList &items)
{
    // The local pointer keeps the factory, and with it the unit found below, alive until
    // applyAffine has finished.
    const auto factory = defaultOrvexFactory();
    const MIUnitConvParam *unit =
        factory ? factory->projectionParamsManager()->unitByName(items.value(0), std::nothrow) : nullptr;
    double params[6];
    // Item 0 is the unit name and items 1 to 6 are A to F. Missing or unreadable numbers count as
    // 0. The numbers 1, 0, 5, 0, 1, 7 in the system's own unit shift x by 5 and y by 7.
    for (int i = 0; i < 6; ++i)
        params[i] = items.value(i + 1).toDouble();
    applyAffine(system, unit, params);
}

CoordSystemPtr OrvexFactory::createFromProj(const QString &text) const
{
    if (text.isEmpty())
        throw std::invalid_argument(tr("Строка КС пустая").toStdString());
    // Checked before GDAL sees the text, so a clause or WKT passed here by mistake gets a clear
    // message.
    if (!projStartPattern().match(text).hasMatch())
        throw CoordSystemException(tr("Неверный формат строки proj"));
    if (hasProjLog())
        LOG_DEBUG().noquote() << QStringLiteral("OrvexFactory.createFromProj=%1").arg(text);
    auto system = std::make_shared<CoordSystem>();
    handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
    if (OSRImportFromProj4(srs.get(), text.toLocal8Bit().constData()) != OGRERR_NONE)
        throw CoordSystemException(tr("Неверная строка КС\n%1").arg(text));
    const bool local = OSRIsLocal(srs.get()) != 0;
    system->setOGRSpatialReference(std::move(srs));
    // The source data keeps the text exactly as given; the simplified form serves the descriptor
    // alone.
    system->setSourceParameters({CoordSystem::Proj, text});
    // PROJ compares objects made from PROJ strings by their text, blanks included.
    if (!local)
        system->setProj4(createDescriptor(text.simplified()));
    // Just the name is used from this search; the code found with it is dropped.
    const QString named = m_torvel->getHumanReadableTextWithEpsg(*system, true).first;
    if (!named.isEmpty()) {
        system->setDescription(named);
        return system;
    }
    // With no name found, the EPSG code gives one if the system has it, otherwise the PROJ text
    // becomes the description. createFromWkt relies on that last case to tell that no name was
    // found.
    const int code = system->epsg();
    system->setDescription(code == CoordSystem::EPSG_UNDEFINDED ? text
                                                                : ProjLibMetadata::nameCrs(code, ProjLibMetadata::EPSG));
    return system;
}

// Shared path for codes looked up in the PROJ database. The finish callback runs after
// createFromProj, so the source parameters it sets replace the PROJ ones. The name from the
// database, if there is one, replaces the description.
CoordSystemPtr OrvexFactory::createFromProjId_impl(int code, const QString &authority,
                                                   std::function<void(std::shared_ptr<CoordSystem> &)> finish) const
{
    const QString proj = ProjLibMetadata::projStringForCrs(code, authority);
    if (hasProjLog())
        LOG_DEBUG().noquote() << proj;
    CoordSystemPtr system = createFromProj(proj);
    finish(system);
    const QString name = ProjLibMetadata::nameCrs(code, authority);
    if (!name.isEmpty())
        system->setDescription(name);
    return system;
}

CoordSystemPtr OrvexFactory::createFromEpsg(int code) const
{
    // This also catches tagged text without a valid number, such as "EPSG:abc", because toInt
    // gives 0 for it.
    if (code <= 0)
        throw CoordSystemException(
            tr("Неверное значение %0=%1").replace(QLatin1String("%0"), ProjLibMetadata::EPSG).arg(code));
    if (hasProjLog())
        LOG_DEBUG().noquote() << QStringLiteral("OrvexFactory.createFromEpsg=%1").arg(code);
    // The clause catalogue comes before the PROJ database, so a code known to both is built from
    // its clause.
    const QString clause = m_torvel->seekByEPSG(code);
    if (!clause.isEmpty()) {
        CoordSystemPtr system = createFromPrj(clause);
        // Set after createFromPrj, which may have found another code or none for this clause.
        system->setEpsg(code);
        system->setSourceParameters({CoordSystem::Epsg, QString::number(code)});
        return system;
    }
    return createFromProjId_impl(code, ProjLibMetadata::EPSG, [code](CoordSystemPtr &system) {
        system->setEpsg(code);
        system->setSourceParameters({CoordSystem::Epsg, QString::number(code)});
    });
}

CoordSystemPtr OrvexFactory::createFromEsri(int code) const
{
    if (code <= 0)
        throw CoordSystemException(
            tr("Неверное значение %0=%1").replace(QLatin1String("%0"), ProjLibMetadata::ESRI).arg(code));
    if (hasProjLog())
        LOG_DEBUG().noquote() << QStringLiteral("OrvexFactory.createFromEsri=%1").arg(code);
    // The code is stored in the source parameters and not as an EPSG number, since the two
    // authorities number their systems separately.
    return createFromProjId_impl(code, ProjLibMetadata::ESRI, [code](CoordSystemPtr &system) {
        system->setSourceParameters({CoordSystem::Esri, QString::number(code)});
    });
}

CoordSystemPtr OrvexFactory::createFromWkt(const QString &text) const
{
    if (text.isEmpty())
        throw CoordSystemException(tr("Строка КС пустая"));
    if (hasProjLog())
        LOG_DEBUG().noquote() << QStringLiteral("OrvexFactory.createFromWkt=%1").arg(text);
    handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
    // The import moves the cursor through the buffer and needs a writable one, so it works on a
    // local copy that outlives the call.
    QByteArray bytes = text.toLocal8Bit();
    char *cursor = bytes.data();
    // Clears older errors, so that the text in the exception belongs to this import.
    CPLErrorReset();
    if (OSRImportFromWkt(srs.get(), &cursor) != OGRERR_NONE)
        throw CoordSystemException(tr("Ошибка импорта СК из строки WKT:\n%1\n(%2)").arg(text, gdalError()));

    QString proj;
    // For a local system proj stays empty, which sends it to the clause branch below.
    if (!text.trimmed().startsWith(QLatin1String("LOCAL_CS"), Qt::CaseInsensitive)) {
        char *raw = nullptr;
        const OGRErr err = OSRExportToProj4(srs.get(), &raw);
        proj = takeGdalText(raw, false);
        if (err != OGRERR_NONE)
            throw CoordSystemException(tr("Ошибка экспорта КС в формат proj"));
        // EPSG 3857 is Web Mercator, whose PROJ string gets the same replacement as in
        // createWithoutDescription.
        if (epsgByGdalMatches(srs.get()) == 3857)
            proj = webMercatorProjString(proj);
    }
    CoordSystemPtr system;
    if (!proj.isEmpty()) {
        system = createFromProj(proj);
        // A description that is still a PROJ string means no name was found. The name in the WKT
        // is then used, so PROJCS["My grid", ...] gives "My grid"; if the pattern does not match,
        // the whole WKT becomes the description.
        if (system->description().startsWith(QLatin1String("+proj="))) {
            const QRegularExpressionMatch m = wktNamePattern().match(text);
            system->setDescription(m.hasMatch() ? m.captured(2) : text);
        }
    } else {
        // Also reached when the export succeeds but gives an empty text.
        system = createFromPrj(prjFromSpatialReference(srs.get()));
    }
    // Replaces the PROJ or clause source set by the inner creator with the original WKT.
    system->setSourceParameters({CoordSystem::Wkt, text});
    return system;
}

CoordSystemPtr OrvexFactory::createFromTaggedString(const QString &text) const
{
    // The tag is optional and its case does not matter: "epsg:4326" splits into EPSG and 4326. The
    // definition needs at least one character, so an empty text gives a null system and no
    // exception.
    const QRegularExpression pattern(QStringLiteral("((?<type_name>prj|proj4|proj|wkt|EPSG|esri):|)(?<descr>.+)"),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    const QString tag = m.captured(QStringLiteral("type_name")).toUpper();
    const QString definition = m.captured(QStringLiteral("descr"));
    // Untagged text is taken as a CoordSys clause, so a PROJ string or WKT has to carry its tag.
    if (tag.isEmpty())
        return createFromPrj(text);
    if (tag == QLatin1String("PRJ"))
        return createFromPrj(definition);
    if (tag == QLatin1String("PROJ") || tag == QLatin1String("PROJ4"))
        return createFromProj(definition);
    if (tag == QLatin1String("WKT"))
        return createFromWkt(definition);
    if (tag == QLatin1String("EPSG"))
        return createFromEpsg(definition.toInt());
    if (tag == QLatin1String("ESRI"))
        return createFromEsri(definition.toInt());
    return {};
}

CoordSystemPtr OrvexFactory::createFromOracleSRID(int srid) const
{
    LOG_INFO().noquote() << QStringLiteral("SRID=%1").arg(srid);
    const QString fileName = QString::fromLatin1(kOracleFile);
    // The file is opened and parsed on each call; nothing is kept between calls.
    QFile file(m_resourceDir.absoluteFilePath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw CoordSystemException(tr("Не могу открыть файл '%0'").replace(QLatin1String("%0"), fileName));
    QDomDocument document;
    document.setContent(&file);
    file.close();
    QString clause;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString value = e.attribute(QStringLiteral("srid"));
        // The attribute may be hexadecimal or decimal: "0x10" and "16" both mean 16.
        const int number = value.startsWith(QLatin1String("0x")) ? value.mid(2).toInt(nullptr, 16) : value.toInt();
        if (number == srid) {
            // The mbproj attribute holds the part of the clause after the projection keyword. The
            // first matching element wins.
            clause = QStringLiteral("CoordSys Earth Projection, ") + e.attribute(QStringLiteral("mbproj"));
            break;
        }
    }
    // A document without elements ends here too, as does a match whose lookup never happened.
    if (clause.isEmpty())
        throw CoordSystemException(
            tr("Данные для SRID=%1 в файле %0 отсутствуют").replace(QLatin1String("%0"), fileName).arg(srid));
    CoordSystemPtr system = createFromPrj(clause);
    // Records the SRID as the source, in place of the clause that createFromPrj stored.
    system->setSourceParameters({CoordSystem::Oracle, QString::number(srid)});
    return system;
}

} // namespace norvia::cs
