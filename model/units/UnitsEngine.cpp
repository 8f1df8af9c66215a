/*
 * Implements the units registry: loading units from property-list files and a word list, merging
 * entries into units already known, answering name lookups, and choosing the unit an amount
 * converts into for the default system or a grocery list. The default system comes from
 * preferences, or from the locale when none is stored, and is re-read whenever the change
 * notification arrives. The spelling index and the name list are caches stamped with
 * MeasurementUnit::namesGeneration(), built under m_cacheMutex, and dropped by clearNameCache()
 * after every change to the registry. loadUnits() reads the user's file before the resources, so
 * the user's units come first in registry order.
 */
#include "UnitsEngine.h"

#include "Log.h"
#include "PropertyList.h"
#include "SearchEngineAccess.h"
#include "UnitsPlistValues.h"
#include "UserDefaults.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>

namespace
{

const QString kDefaultMeasurementSystemKey = QStringLiteral("KRDefaultMeasurementSystem");
const QString kDefaultMeasurementSystemDidChange = QStringLiteral("KRDefaultMeasurementSystemDidChange");

// Strips white space, then punctuation, from both ends only: " tbsp. " gives "tbsp", while "fl.
// oz." gives "fl. oz", its inner period kept.
QString trimmedForLookup(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype begin = 0;
    qsizetype end = trimmed.size();
    while (begin < end && trimmed.at(begin).isPunct())
        ++begin;
    while (end > begin && trimmed.at(end - 1).isPunct())
        --end;
    return trimmed.mid(begin, end - begin);
}

// Nothing when the file cannot be read as an array, with the reason left in `errorDescription` for
// the caller to log.
std::optional<QVariantList> readUnitsList(const QString& path, QString* errorDescription)
{
    Error error;
    std::optional<QVariantList> entries = PropertyList::arrayWithContentsOfFile(path, &error);
    if (!entries)
        *errorDescription = error.localizedDescription;
    return entries;
}

// Always through a file renamed over the old one: a write cut short (a kill, a full disk) leaves
// the previous units, never a truncated list. A file that already holds them is left alone, so a
// quit with nothing changed writes and syncs nothing.
bool writeUnitsList(const QString& path, const QVariantList& entries)
{
    Error error;
    const QByteArray data = PropertyList::dataWithPropertyList(entries, PropertyList::Format::Xml, &error);
    // Empty data means the list did not serialize; the entries are dumped into the log beside the
    // error.
    if (data.isEmpty()) {
        QString description;
        QDebug(&description).nospace() << entries;
        Log::logf(QStringLiteral("%1\n %2\n"), error.localizedDescription, description);
        return false;
    }
    if (PropertyList::fileHoldsData(path, data))
        return true;
    QSaveFile file(path);
    // A short write or failed open skips commit(), so QSaveFile discards its temporary file and
    // the old list stays.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    if (!written)
        Log::logf(QStringLiteral("UnitsController: Unable to write units plist to file: %1\n"), path);
    return written;
}

// Nothing when the key is absent or its text is not a whole number; text such as " 2 " trims and
// parses to 2.
std::optional<qint64> storedDefaultMeasurementSystem()
{
    const QVariant value = UserDefaults::standardUserDefaults().objectForKey(kDefaultMeasurementSystemKey);
    if (value.typeId() == QMetaType::QString) {
        // A value written into the preferences file by hand reads as text.
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    return UnitsPlistValues::integerValue(value);
}

quint64 measurementSystemOfLocale()
{
    // Only US customary counts as US; every other locale system, British imperial included, gives
    // metric.
    return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? MeasurementUnit::SystemUS
                                                                      : MeasurementUnit::SystemMetric;
}

} // namespace

// Every engine, test engines included, observes the change notification, so each one re-reads the
// stored system on its own.
UnitsEngine::UnitsEngine()
    : m_currentMeasurementSystem(measurementSystemFromDefaults())
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    m_systemObserver = ScopedObserver(center,
        center.addObserver(kDefaultMeasurementSystemDidChange, nullptr,
            [this](const Notification&) { updateMeasurementSystem(); }));
}

// Delegates first so the system and the observer are in place before any unit is added.
UnitsEngine::UnitsEngine(const QList<MeasurementUnitPtr>& units)
    : UnitsEngine()
{
    setUnits(units);
}

UnitsEngine::UnitsEngine(const QString& unitsFilePath)
    : UnitsEngine()
{
    addContentsOfFile(unitsFilePath);
}

UnitsEngine::~UnitsEngine() = default;

// Never deleted, so callers may hold the reference for the whole run.
UnitsEngine& UnitsEngine::defaultEngine()
{
    // Lives until the process ends, like the notification center it observes.
    static UnitsEngine* engine = new UnitsEngine;
    return *engine;
}

MeasurementUnitPtr UnitsEngine::genericUnit()
{
    // Built once, on first call; it is never appended to m_units, so name lookups never return it.
    static const MeasurementUnitPtr generic = [] {
        auto unit = MeasurementUnit::measurementUnitWithName(QStringLiteral("Generic"));
        unit->setType(MeasurementUnit::TypeGeneric);
        unit->setConversionFactor(Decimal::one());
        unit->setCaseSensitive(true);
        unit->setPreferredDisplayName(QStringLiteral(""));
        return unit;
    }();
    return generic;
}

// A null source unit gives nothing; otherwise the unit's own conversion decides, target and all.
std::optional<Decimal> UnitsEngine::convertAmount(
    const std::optional<Decimal>& amount, const MeasurementUnit* unit, const MeasurementUnit* target)
{
    if (!unit)
        return std::nullopt;
    return unit->convertAmount(amount, target);
}

MeasurementUnitPtr UnitsEngine::unitForName(const QString& text) const
{
    // Same answer as asking every unit's isEqualToString in registry order, through one table.
    const QString name = trimmedForLookup(text);
    const std::shared_ptr<const LookupIndex> index = lookupIndex();
    qsizetype first = -1;
    // Each candidate spelling of the name is looked up and the lowest registry index kept; the
    // callback reports true once index 0 is found, since no lower index can follow.
    MeasurementUnit::forEachMatchingCandidate(name, [&](QStringView candidate) {
        const auto found = index->firstUnitBySpelling.constFind(candidate.toString());
        if (found != index->firstUnitBySpelling.constEnd() && (first < 0 || *found < first))
            first = *found;
        return first == 0;
    });
    // An index outside the current list gives null rather than a read past the end.
    return first >= 0 && first < m_units.size() ? m_units.at(first) : nullptr;
}

// The index is handed out as a shared pointer, so a caller keeps reading its copy after the mutex
// is released even if another thread rebuilds it. It is rebuilt when namesGeneration() moves on or
// after clearNameCache() has reset it.
std::shared_ptr<const UnitsEngine::LookupIndex> UnitsEngine::lookupIndex() const
{
    std::lock_guard<std::mutex> guard(m_cacheMutex);
    const quint64 generation = MeasurementUnit::namesGeneration();
    if (m_lookupIndex && m_lookupIndex->generation == generation)
        return m_lookupIndex;
    auto index = std::make_shared<LookupIndex>();
    index->generation = generation;
    for (qsizetype i = 0; i < m_units.size(); ++i) {
        // With i rising, a spelling already present keeps its smaller index: if units 2 and 5 both
        // spell "oz", the index holds 2.
        for (const QString& spelling : m_units.at(i)->exactSpellings())
            index->firstUnitBySpelling.insert(
                spelling, std::min(i, index->firstUnitBySpelling.value(spelling, i)));
    }
    m_lookupIndex = index;
    return index;
}

bool UnitsEngine::shouldConvertUnitToDefaultMeasurementSystem(const MeasurementUnit* unit) const
{
    if (!unit)
        return false;
    // True only for a unit that has both a system and a real type (not generic) and belongs to a
    // system other than the current one.
    return unit->system() != MeasurementUnit::SystemNone && unit->type() != MeasurementUnit::TypeNone
        && unit->type() != MeasurementUnit::TypeGeneric && unit->system() != m_currentMeasurementSystem;
}

MeasurementUnitPtr UnitsEngine::unitOfDefaultMeasurementSystemForUnit(const MeasurementUnitPtr& unit) const
{
    if (!unit || unit->system() == MeasurementUnit::SystemNone)
        return nullptr;
    if (unit->system() == m_currentMeasurementSystem)
        return unit;
    if (unit->type() == MeasurementUnit::TypeNone || unit->type() == MeasurementUnit::TypeGeneric)
        return nullptr;
    // Targets by direction: a US gallon or quart becomes liters, other US volumes milliliters, US
    // weights grams; a metric liter becomes quarts, other metric volumes fluid ounces, metric
    // weights ounces. Each target is found by name, so a registry lacking that spelling gives
    // null.
    const bool volume = unit->type() == MeasurementUnit::TypeVolume;
    if (unit->system() == MeasurementUnit::SystemUS) {
        if (!volume)
            return unitForName(QStringLiteral("gram"));
        const bool large = unit->isEqualToString(QStringLiteral("gallon"))
            || unit->isEqualToString(QStringLiteral("quart"));
        return unitForName(large ? QStringLiteral("liter") : QStringLiteral("ml"));
    }
    if (unit->system() == MeasurementUnit::SystemMetric) {
        if (!volume)
            return unitForName(QStringLiteral("oz."));
        return unitForName(unit->isEqualToString(QStringLiteral("liter")) ? QStringLiteral("quart")
                                                                          : QStringLiteral("fl. oz."));
    }
    return nullptr;
}

MeasurementUnitPtr UnitsEngine::groceryListUnitForUnit(const MeasurementUnit* unit) const
{
    if (!unit)
        return nullptr;
    const qint32 type = unit->type();
    // The unit's own system is not checked here: in metric a US cup maps to milliliters, and a
    // liter or kilogram is left as it is (null).
    if (m_currentMeasurementSystem == MeasurementUnit::SystemMetric) {
        if (type == MeasurementUnit::TypeVolume)
            return unit->isEqualToString(QStringLiteral("liter")) ? nullptr
                                                                  : unitForName(QStringLiteral("ml"));
        if (type == MeasurementUnit::TypeWeight)
            return unit->isEqualToString(QStringLiteral("kg")) ? nullptr : unitForName(QStringLiteral("g"));
        return nullptr;
    }
    // In US customary, gallons, quarts and pounds stay; other volumes become fluid ounces and
    // other weights ounces. Types other than volume and weight give null.
    if (m_currentMeasurementSystem == MeasurementUnit::SystemUS) {
        if (type == MeasurementUnit::TypeVolume) {
            const bool large = unit->isEqualToString(QStringLiteral("gal."))
                || unit->isEqualToString(QStringLiteral("qt."));
            return large ? nullptr : unitForName(QStringLiteral("fl. oz."));
        }
        if (type == MeasurementUnit::TypeWeight)
            return unit->isEqualToString(QStringLiteral("lbs.")) ? nullptr
                                                                 : unitForName(QStringLiteral("oz."));
    }
    return nullptr;
}

void UnitsEngine::addContentsOfFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return;
    QString errorDescription;
    const std::optional<QVariantList> entries = readUnitsList(path, &errorDescription);
    if (!entries) {
        Log::logf(QStringLiteral("%1"), errorDescription);
        return;
    }
    for (const QVariant& entryValue : *entries) {
        // Entries that are not dictionaries, or lack a non-empty string name, are skipped without
        // a log line.
        if (entryValue.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = entryValue.toMap();
        const QVariant nameValue = entry.value(QStringLiteral("name"));
        if (nameValue.typeId() != QMetaType::QString || nameValue.toString().isEmpty())
            continue;

        // addUnit() clears the caches, so a later entry of the same file that names a unit added
        // earlier in the loop merges into it rather than adding a second unit.
        const MeasurementUnitPtr known = unitForName(nameValue.toString());
        if (!known) {
            addUnit(MeasurementUnit::measurementUnitWithDictionary(entry));
            continue;
        }
        const QVariantList abbreviations = entry.value(QStringLiteral("abbreviations")).toList();
        for (const QVariant& abbreviationValue : abbreviations) {
            const QVariant text = abbreviationValue.toMap().value(QStringLiteral("string"));
            // Abbreviations already present are not added again; values that are not strings are
            // ignored.
            if (text.typeId() == QMetaType::QString && !known->abbreviations().contains(text.toString()))
                known->addAbbreviation(text.toString());
        }
        // Only a real, non-zero number replaces a factor that works.
        const std::optional<Decimal> factor
            = UnitsPlistValues::decimalValue(entry.value(QStringLiteral("conversionFactor")));
        if (factor && !factor->isZero())
            known->setConversionFactor(factor);
        // System and type change only when the entry holds a readable integer; otherwise the known
        // unit keeps its own.
        if (const auto system = UnitsPlistValues::integerValue(entry.value(QStringLiteral("system"))))
            known->setSystem(*system);
        if (const auto type = UnitsPlistValues::integerValue(entry.value(QStringLiteral("type"))))
            known->setType(*type);
    }
    // Merged abbreviations change spellings without going through addUnit(), so the caches are
    // dropped once at the end.
    clearNameCache();
}

void UnitsEngine::addSimpleMeasures(const QStringList& names)
{
    for (const QString& rawName : names) {
        const QString name = rawName.trimmed();
        // A name already answered by any unit's spelling is skipped; a repeat within the list
        // finds the unit added a moment earlier.
        if (name.isEmpty() || unitForName(name))
            continue;
        addUnit(MeasurementUnit::measurementUnitWithName(name));
    }
    clearNameCache();
}

void UnitsEngine::addUnit(const MeasurementUnitPtr& unit)
{
    if (!unit)
        return;
    for (const MeasurementUnitPtr& existing : std::as_const(m_units)) {
        // The same object or the same name counts as already registered; the first one added
        // stays.
        if (existing == unit || existing->name() == unit->name()) {
            clearNameCache();
            return;
        }
    }
    m_units.append(unit);
    clearNameCache();
}

bool UnitsEngine::writeUnitsToFile(const QString& path, bool atomically) const
{
    QVariantList entries;
    for (const MeasurementUnitPtr& unit : m_units) {
        // Transient units are left out; the rest keep registry order.
        if (!unit->isTransient())
            entries.append(unit->dictionaryValue());
    }
    Q_UNUSED(atomically); // written whole either way
    return writeUnitsList(path, entries);
}

void UnitsEngine::loadUnits(const QString& userUnitsFilePath)
{
    // The user's file goes first, so its units win lookups over same-named resource units, and
    // resource entries of the same names merge into them.
    if (!userUnitsFilePath.isEmpty() && QFileInfo::exists(userUnitsFilePath))
        addContentsOfFile(userUnitsFilePath);
    addContentsOfFile(QStringLiteral(":/units.plist"));
    addSimpleMeasures(simpleMeasuresFromFile(QStringLiteral(":/measures.txt")));
}

QStringList UnitsEngine::simpleMeasuresFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    QString text;
    // A byte-order mark picks the encoding; without one the data is read as UTF-8.
    if (auto encoding = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*encoding);
        text = decoder(data);
    } else {
        text = QString::fromUtf8(data);
    }
    QStringList names;
    // Lines end at '\n' with a trailing '\r' dropped, so CRLF files work; lines of only spaces are
    // kept here and emptied by addSimpleMeasures' trim.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            names.append(line);
    }
    return names;
}

QStringList UnitsEngine::unitNames() const
{
    std::lock_guard<std::mutex> guard(m_cacheMutex);
    const quint64 generation = MeasurementUnit::namesGeneration();
    // A generation of 0, set by clearNameCache(), forces a rebuild; the list is returned as a copy
    // taken under the mutex.
    if (m_cachedNamesGeneration != generation) {
        QStringList names;
        for (const MeasurementUnitPtr& unit : m_units)
            names.append(unit->allNames());
        m_cachedUnitNames = names;
        m_cachedNamesGeneration = generation;
    }
    return m_cachedUnitNames;
}

void UnitsEngine::setUnits(const QList<MeasurementUnitPtr>& units)
{
    m_units.clear();
    // Going through addUnit() drops later units whose names repeat an earlier one.
    for (const MeasurementUnitPtr& unit : units)
        addUnit(unit);
    clearNameCache();
}

void UnitsEngine::updateMeasurementSystem()
{
    m_currentMeasurementSystem = measurementSystemFromDefaults();
    // Search results may hold amounts converted for the old system; the search object may not
    // exist yet.
    if (SearchEngineAccess* search = SearchEngineAccess::shared())
        search->clearSearchCacheOnNextSearch();
}

void UnitsEngine::clearNameCache()
{
    std::lock_guard<std::mutex> guard(m_cacheMutex);
    m_cachedUnitNames.clear();
    m_cachedNamesGeneration = 0;
    m_lookupIndex.reset();
}

quint64 UnitsEngine::measurementSystemFromDefaults()
{
    // Anything but a known system under the key counts as no choice: the locale decides.
    const std::optional<qint64> stored = storedDefaultMeasurementSystem();
    // A stored 3, or a stored text such as "metric", falls through to the locale.
    if (stored && (*stored == MeasurementUnit::SystemMetric || *stored == MeasurementUnit::SystemUS))
        return quint64(*stored);
    return measurementSystemOfLocale();
}
