/*
 * Turns a store's save error into words for the cook. causeOf searches the error's texts for
 * phrases of a full disk, a damaged file or read-only access, causeText turns that cause into
 * advice, and autosaveMessage and quitMessage put the advice into the sentence for their moment.
 * When no phrase matches, the store's own description is used, or a generic sentence when that is
 * blank.
 */
#include "SaveFailure.h"

#include <QCoreApplication>

namespace
{

QString tr(const char* text)
{
    return QCoreApplication::translate("SaveFailure", text);
}

// Every message the error carries, its details' included: the store puts SQLite's own words there.
QString wordsOf(const Error& error)
{
    QString words = error.localizedDescription;
    // Only userInfo values that are strings are appended; other types are skipped. Each is joined
    // with a space so phrases from two texts don't run together.
    for (auto it = error.userInfo.cbegin(); it != error.userInfo.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString)
            words += QLatin1Char(' ') + it.value().toString();
    }
    // Case-folded so that the lowercase phrases in causeOf match any casing, for example "Disk
    // Full" or "READONLY".
    return words.toCaseFolded();
}

QString causeText(const Error& error)
{
    switch (SaveFailure::causeOf(error)) {
    case SaveFailure::Cause::DiskFull:
        return tr("the disk is full. Free some space on it; Kitchora saves again at your next change.");
    case SaveFailure::Cause::ReadOnly:
        return tr("the library is read-only. Make the library's file and its folder writable; Kitchora "
                  "saves again at your next change.");
    case SaveFailure::Cause::Damaged:
        return tr("the library file is damaged. Quit Kitchora and keep a copy of the library before "
                  "anything else is written to it.");
    case SaveFailure::Cause::Other:
        break;
    }
    // Cause::Other falls through to here: the store's trimmed description, or a generic sentence
    // when it is empty or only spaces.
    const QString said = error.localizedDescription.trimmed();
    return said.isEmpty() ? tr("the library could not be written.") : said;
}

} // namespace

namespace SaveFailure
{

Cause causeOf(const Error& error)
{
    const QString words = wordsOf(error);
    // The checks run in a fixed order and the first match wins. For example, "database or disk is
    // full" gives DiskFull even if the same text also says "read-only".
    if (words.contains(QLatin1String("disk is full")) || words.contains(QLatin1String("disk full"))
        || words.contains(QLatin1String("no space")))
        return Cause::DiskFull;
    // Before read-only: a store found damaged while open is made read-only, and says why.
    if (words.contains(QLatin1String("malformed")) || words.contains(QLatin1String("not a database"))
        || words.contains(QLatin1String("corrupt")) || words.contains(QLatin1String("file is damaged")))
        return Cause::Damaged;
    if (words.contains(QLatin1String("readonly")) || words.contains(QLatin1String("read-only"))
        || words.contains(QLatin1String("read only")))
        return Cause::ReadOnly;
    return Cause::Other;
}

QString autosaveMessage(const Error& error)
{
    // Each cause text is a full sentence ending with its own full stop, so the next sentence
    // follows %1 directly.
    return tr("Kitchora could not save your changes: %1 Your changes are kept while Kitchora stays open.")
        .arg(causeText(error));
}

QString quitMessage(const Error& error)
{
    return tr("Kitchora could not save your changes: %1 If you quit now, the changes made since the last "
              "save are lost.")
        .arg(causeText(error));
}

QString readOnlyEditingMessage()
{
    return tr("This recipe cannot be edited: the library is open read-only, so Kitchora could not keep any "
              "change you make. If the library's file or its folder cannot be written, make them writable "
              "and open Kitchora again.");
}

} // namespace SaveFailure
