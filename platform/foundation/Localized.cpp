/*
 * Looks up English text in the installed translations, all under one shared context.
 */
#include "Localized.h"

#include <QCoreApplication>

QString localized(const char* english)
{
    return QCoreApplication::translate("Kitchora", english);
}
