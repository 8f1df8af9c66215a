/*
 * Checks how VariantNumbers classifies a QVariant by its stored type, using a table of cases.
 * Integer types, bool and the char kinds count as both integers and numbers. double, float and
 * Decimal count as numbers only. Text, bytes, QChar, dates and invalid variants are neither,
 * whatever they contain.
 */
#include "VariantNumbers.h"

#include "Decimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <gtest/gtest.h>

TEST(VariantNumbers, KindByStoredType)
{
    struct Case {
        const char* name;
        QVariant value;
        bool integer;
        bool number;
    };
    // "digits as text" and "digits as bytes" show that content is never parsed. "int without a
    // value" shows that a default-constructed int still counts by its type.
    const QList<Case> cases = {
        { "bool", QVariant(false), true, true },
        { "int", QVariant(-3), true, true },
        { "uint", QVariant(3u), true, true },
        { "qint64", QVariant(qint64(-1) << 40), true, true },
        { "quint64", QVariant(~quint64(0)), true, true },
        { "long", QVariant::fromValue(long(7)), true, true },
        { "unsigned long", QVariant::fromValue(7ul), true, true },
        { "short", QVariant::fromValue(short(-2)), true, true },
        { "unsigned short", QVariant::fromValue(ushort(2)), true, true },
        { "char", QVariant::fromValue(char('a')), true, true },
        { "signed char", QVariant::fromValue(static_cast<signed char>(-1)), true, true },
        { "unsigned char", QVariant::fromValue(uchar(255)), true, true },
        { "int without a value", QVariant(QMetaType::fromType<int>()), true, true },
        { "double", QVariant(0.5), false, true },
        { "float", QVariant(0.5f), false, true },
        { "Decimal", QVariant::fromValue(Decimal::decimalNumberWithString(QStringLiteral("1.25"))), false,
            true },
        { "digits as text", QVariant(QStringLiteral("12")), false, false },
        { "digits as bytes", QVariant(QByteArray("12")), false, false },
        { "QChar", QVariant(QChar(u'7')), false, false },
        { "date", QVariant(QDateTime::fromSecsSinceEpoch(0)), false, false },
        { "invalid", QVariant(), false, false },
    };
    for (const Case& c : cases) {
        // Names the failing row in each assertion's message.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VariantNumbers::isInteger(c.value), c.integer);
        EXPECT_EQ(VariantNumbers::isNumber(c.value), c.number);
        // The expected value is derived from the row: a number whose type is not Bool. So the bool
        // row, a number, expects false here.
        EXPECT_EQ(
            VariantNumbers::isNonBooleanNumber(c.value), c.number && c.value.typeId() != QMetaType::Bool);
    }
}
