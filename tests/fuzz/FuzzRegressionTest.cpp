/*
 * Replays every saved fuzzing input under the source tree's fuzz/regressions folder through the
 * check of the target it was saved for, so an input a fuzzer once flagged is checked again in the
 * ordinary test run. Each target's folder is named after its entry in the table, and each file in
 * it is read whole and passed, in name order, to the matching check function.
 */
#include "FuzzCardPage.h"
#include "FuzzCardStore.h"
#include "FuzzDevicePlists.h"
#include "FuzzDocumentReaders.h"
#include "FuzzImporter.h"
#include "FuzzIngredientLines.h"
#include "FuzzJpeg2000.h"
#include "FuzzPlist.h"
#include "FuzzPredicate.h"
#include "FuzzScriptingArguments.h"
#include "FuzzVrcReader.h"
#include "FuzzWebReplies.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace
{

// Pairs a subfolder name under fuzz/regressions with the entry point that takes one input's bytes
// and length.
struct Target {
    const char* name;
    void (*check)(const uint8_t*, size_t);
};

// Each saved input runs through its target's check, which aborts on a finding.
TEST(FuzzRegressionTest, SavedInputsPassTheirTargetsChecks)
{
    // Each name must match a folder on disk: a missing or empty folder gives an empty listing,
    // which fails the EXPECT_FALSE below instead of passing with nothing checked.
    const Target targets[] = {
        { "fuzz_vrc_reader", fuzzVrcReader },
        { "fuzz_plist", fuzzPlist },
        { "fuzz_predicate", fuzzPredicate },
        { "fuzz_jpeg2000", fuzzJpeg2000 },
        { "fuzz_ingredient_lines", fuzzIngredientLines },
        { "fuzz_card_store", fuzzCardStore },
        { "fuzz_importer", fuzzImporter },
        { "fuzz_rtf_reader", fuzzRTFReader },
        { "fuzz_html_reader", fuzzHTMLReader },
        { "fuzz_pdf_reader", fuzzPDFReader },
        { "fuzz_plain_text_reader", fuzzPlainTextReader },
        { "fuzz_device_plists", fuzzDevicePlists },
        { "fuzz_web_replies", fuzzWebReplies },
        { "fuzz_scripting_arguments", fuzzScriptingArguments },
        { "fuzz_card_page", fuzzCardPage },
    };
    for (const Target& target : targets) {
        // The two traces name the target and the file, so a failure points at the exact input.
        SCOPED_TRACE(target.name);
        const QDir folder(
            QStringLiteral(KITCHORA_SOURCE_DIR "/fuzz/regressions/") + QLatin1String(target.name));
        const QStringList files = folder.entryList(QDir::Files, QDir::Name);
        EXPECT_FALSE(files.isEmpty());
        for (const QString& name : files) {
            SCOPED_TRACE(name.toStdString());
            QFile file(folder.filePath(name));
            // A fatal assertion here ends the whole test, so the remaining targets are not
            // replayed after an unreadable file.
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            target.check(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        }
    }
}

} // namespace
