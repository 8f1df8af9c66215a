#pragma once

#include "Error.h"

#include <QString>

// A failed save told to the cook in plain words: what went wrong (the disk is full, the library is
// read-only, its file is damaged) and what to do, from the store's error.
namespace SaveFailure
{

enum class Cause { DiskFull, ReadOnly, Damaged, Other };

Cause causeOf(const Error& error);
// "Kitchora could not save your changes: the disk is full. …", for the first failed autosave.
QString autosaveMessage(const Error& error);
// The quit alert's text: the cause, and that quitting now loses the unsaved changes.
QString quitMessage(const Error& error);
// Told as the cook asks to edit a recipe of a library opened read-only, before any typing.
QString readOnlyEditingMessage();

} // namespace SaveFailure
