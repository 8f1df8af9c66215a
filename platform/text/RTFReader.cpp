/*
 * Turns RTF bytes into an attributed string, or nothing when parsing fails.
 */
#include "RTFReader.h"

#include "RTFParser.h"

std::optional<AttributedString> RTFReader::attributedStringFromRTF(const QByteArray& data, QString* error)
{
    RTFParser parser(data);
    if (!parser.parse(error))
        return std::nullopt;
    return parser.result();
}
