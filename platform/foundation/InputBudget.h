#pragma once

#include <QtGlobal>

// How much outside data each reader accepts. Every file or reply that comes from outside the
// program is read against one of these, so a huge, endless or hostile input is refused with a
// message instead of filling memory or blocking the program.
namespace InputBudget
{

// A card file holds one recipe as text plus its pictures inline; the largest real ones are a few MB.
inline constexpr qint64 kCardFile = 64 * 1024 * 1024;

// A metadata file is a small property list written next to each recipe for desktop search.
inline constexpr qint64 kMetadataFile = 16 * 1024 * 1024;

// A device-folder file is a property list (card, list or settings) synced from another device.
inline constexpr qint64 kDeviceFolderFile = 64 * 1024 * 1024;

// A picture is stored as its encoded bytes; a camera photograph stays far below this.
inline constexpr qint64 kPicture = 64 * 1024 * 1024;

// An imported document (text, RTF, HTML, PDF) is read whole to find a recipe in it.
inline constexpr qint64 kImportedDocument = 256 * 1024 * 1024;

// Text with no file behind it (standard input, the session bus, a paste or a drop) goes whole into
// the import window: characters of a string, bytes of a stream. A long recipe is a few KB; a whole
// cookbook pasted at once stays below this.
inline constexpr qint64 kImportedText = 8 * 1024 * 1024;

// openFiles takes this many paths per call; more is a script gone wrong, not a user's choice.
inline constexpr qint64 kPathsPerOpenFiles = 1000;

// A key, specifier, object URI or path handed over the session bus; a path is far shorter.
inline constexpr qint64 kScriptingString = 64 * 1024;

// Object URIs one session-bus call may list; a recipe holds a few dozen items.
inline constexpr qint64 kScriptingListItems = 10000;

// Bytes of one reply of a web service, counted as they arrive: past this the reply is aborted.
inline constexpr qint64 kWebReply = qint64(8) * 1024 * 1024;
// Recipe identifiers asked for in one GET; more go in further requests.
inline constexpr qint64 kWebResultIdentifiersPerRequest = 100;
// Results kept of one page of web search results; the rest of the page is dropped.
inline constexpr qint64 kWebSearchResults = 500;

} // namespace InputBudget
