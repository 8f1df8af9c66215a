/*
 * Keeps per-key settings in an INI file through QSettings, storing each value as a Base64 binary
 * property list behind a prefix and also reading plain hand-written text. Reads go through a
 * per-key cache filled from the file on first lookup, then fall back to values given to
 * registerDefaults, which are held in memory only. The typed getters all start from objectForKey
 * and convert what they find, reading text by its leading number. One mutex guards the settings
 * object, the cache and the registered values.
 */
#include "UserDefaults.h"

#include "Log.h"
#include "PropertyList.h"
#include "VariantNumbers.h"

#include <QCoreApplication>
#include <QMetaType>
#include <cmath>
#include <limits>

namespace
{

// A stored value is a binary property list in Base64 behind this prefix: compact, exact for every
// property-list type, and free of the characters INI files treat specially.
const QLatin1String EncodedPrefix("@plist:");

// Returns an empty string when the property-list writer yields no bytes; setObject treats that as
// failure and reports `error`.
QString encode(const QVariant& value, Error* error)
{
    const QByteArray data = PropertyList::dataWithPropertyList(value, PropertyList::Format::Binary, error);
    if (data.isEmpty())
        return {};
    return EncodedPrefix + QString::fromLatin1(data.toBase64());
}

// A prefixed value that fails to parse becomes an invalid QVariant, so objectForKey falls through
// to the registered default as if the key were absent.
QVariant decode(const QVariant& raw)
{
    const QString text = raw.toString();
    if (!text.startsWith(EncodedPrefix))
        return raw; // written by hand: taken as text
    const QByteArray data = QByteArray::fromBase64(text.mid(EncodedPrefix.size()).toLatin1());
    Error error;
    QVariant value = PropertyList::propertyListWithData(data, nullptr, &error);
    if (!value.isValid())
        Log::logf(QStringLiteral("UserDefaults: unreadable stored value (%1); ignored"),
            error.localizedDescription);
    return value;
}

bool isText(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QString;
}

// Leading number of a text, as the platform reads "12 cups" or " 3.5": 0 when there is none.
double leadingNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    bool seenDigit = false;
    bool seenPoint = false;
    // One sign is allowed, and a second decimal point ends the number: " -3.5.2x" stops at index 4
    // and reads as -3.5. A lone sign or point gives 0 because no digit was seen.
    if (end < trimmed.size() && (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+')))
        ++end;
    for (; end < trimmed.size(); ++end) {
        const QChar c = trimmed[end];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            seenDigit = true;
        } else if (c == QLatin1Char('.') && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    return seenDigit ? trimmed.left(end).toDouble() : 0.0;
}

// A throwaway QSettings is built only to learn the per-user INI path Qt derives from the
// organization and application names.
QString defaultFileName()
{
    QSettings probe(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
        QCoreApplication::applicationName());
    return probe.fileName();
}

} // namespace

UserDefaults& UserDefaults::standardUserDefaults()
{
    // The file is chosen on the first call, so those names must be set before then; a later change
    // needs setStandardUserDefaultsFile.
    static UserDefaults shared(defaultFileName());
    return shared;
}

void UserDefaults::setStandardUserDefaultsFile(const QString& iniPath)
{
    standardUserDefaults().reset(iniPath);
}

UserDefaults::UserDefaults(const QString& iniPath)
{
    reset(iniPath);
}

UserDefaults::~UserDefaults() = default;

// Registered defaults are dropped too, so registerDefaults must run again after a switch of file.
void UserDefaults::reset(const QString& iniPath)
{
    QMutexLocker lock(&m_mutex);
    m_settings = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    m_registered.clear();
    m_cache.clear();
}

QString UserDefaults::fileName() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->fileName();
}

// Callers hold m_mutex. A missing key is cached as an invalid QVariant, so later lookups skip
// QSettings until a write, removal, reset or synchronize clears that entry.
QVariant UserDefaults::storedValue(const QString& key) const
{
    const auto cached = m_cache.constFind(key);
    if (cached != m_cache.cend())
        return cached.value();
    QVariant value;
    if (m_settings->contains(key))
        value = decode(m_settings->value(key));
    m_cache.insert(key, value);
    return value;
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const QVariant value = storedValue(key);
    // A readable stored value always shadows a registered one.
    return value.isValid() ? value : m_registered.value(key);
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (isText(value))
        return value.toString();
    if (VariantNumbers::isNonBooleanNumber(value))
        return value.toString();
    // A bool reads as "1" or "0", never "true" or "false".
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return {};
}

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    // Any number, bools included, is true when nonzero; text is true for "YES" or "true" in any
    // case, otherwise by its leading number, so "2 cups" is true and "no" is false.
    if (VariantNumbers::isNumber(value))
        return value.toDouble() != 0.0;
    if (isText(value)) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        return leadingNumber(text) != 0.0;
    }
    return false;
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    // Only these three types convert exactly; everything else goes through a double, so a stored
    // 3.9 gives 3 and an unsigned value above 2^63 clamps to the maximum.
    if (value.metaType().id() == QMetaType::LongLong || value.metaType().id() == QMetaType::Int
        || value.metaType().id() == QMetaType::Bool)
        return value.toLongLong();
    double number = 0.0;
    if (VariantNumbers::isNumber(value))
        number = value.toDouble();
    else if (isText(value))
        number = leadingNumber(value.toString());
    // NaN and infinities give 0 rather than clamping.
    if (!std::isfinite(number))
        return 0;
    // Out-of-range values clamp rather than overflow.
    if (number >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (number <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(number);
}

double UserDefaults::doubleForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (VariantNumbers::isNumber(value))
        return value.toDouble();
    if (isText(value))
        return leadingNumber(value.toString());
    return 0.0;
}

float UserDefaults::floatForKey(const QString& key) const
{
    return float(doubleForKey(key));
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    // Any other stored type, a map included, gives an empty list rather than a conversion.
    return value.metaType().id() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.metaType().id() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

bool UserDefaults::setObject(const QVariant& value, const QString& key)
{
    // An invalid QVariant deletes the key and counts as success.
    if (!value.isValid()) {
        removeObjectForKey(key);
        return true;
    }
    Error error;
    const QString encoded = encode(value, &error);
    if (encoded.isEmpty()) {
        Log::logf(QStringLiteral("UserDefaults: cannot store the value for \"%1\": %2"), key,
            error.localizedDescription);
        return false;
    }
    // The lock is taken only after encoding, so a failed encode leaves file and cache untouched.
    QMutexLocker lock(&m_mutex);
    m_settings->setValue(key, encoded);
    m_cache.insert(key, decode(encoded)); // what a reload would give, so types match from now on
    return true;
}

void UserDefaults::setBool(bool value, const QString& key)
{
    setObject(value, key);
}

void UserDefaults::setInteger(qint64 value, const QString& key)
{
    setObject(QVariant::fromValue<qint64>(value), key);
}

void UserDefaults::setDouble(double value, const QString& key)
{
    setObject(value, key);
}

void UserDefaults::setFloat(float value, const QString& key)
{
    setObject(double(value), key);
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    m_settings->remove(key);
    m_cache.remove(key);
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    QMutexLocker lock(&m_mutex);
    // Keys are merged one by one: a later registration overwrites the same key and leaves the
    // others.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

bool UserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
    // The cache is emptied after the sync so the next read takes values from the reloaded file;
    // the result reports any error from that sync.
    m_settings->sync();
    m_cache.clear();
    return m_settings->status() == QSettings::NoError;
}
