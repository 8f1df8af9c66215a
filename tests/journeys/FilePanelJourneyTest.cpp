// The file panels (File > Open…, File > Export…, the import window's Open…) open in the home
// folder, then in the folder a file was last chosen in, in this session and the next; never in
// the folder the program was started from.
#include "ImportWindowDriving.h"
#include "Journey.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTimer>

namespace
{

using ImportWindowDriving::shownImportWindow;

class FilePanelJourney : public Journey
{
protected:
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }

    // The import window's Open… pressed and `path` chosen: the folder its dialog opened in.
    QString openInImportWindowFrom(const QString& path)
    {
        QString openedIn;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            openedIn = dialog->directory().absolutePath();
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();
        });
        QWidget* window = shownImportWindow();
        for (QPushButton* button : window ? window->findChildren<QPushButton*>() : QList<QPushButton*>()) {
            if (button->text() == QStringLiteral("Open…"))
                button->click();
        }
        settle();
        return openedIn;
    }
};

TEST_F(FilePanelJourney, PanelsOpenInTheHomeFolderThenWhereAFileWasLastChosen)
{
    const QString cards = journeyFolder(QStringLiteral("cards"));
    const QString pages = journeyFolder(QStringLiteral("pages"));
    const QString card = QDir(cards).filePath(QStringLiteral("Lemon Curd.vrc"));
    write(card,
        "BEGIN:VRECIPECARD\nNAME:Lemon Curd\nING:1:4;;;lemons;4 lemons\nDIR:1:Whisk over low heat.\n"
        "END:VRECIPECARD\n");
    const QString page = QDir(pages).filePath(QStringLiteral("soup.txt"));
    write(page, "Tomato Soup\n\n2 cups tomatoes\n1 onion\n\nSimmer for twenty minutes.\n");
    ASSERT_NE(QDir::currentPath(), QDir::homePath()) << "started from the home folder, which proves nothing";

    start();
    presenter().openAnswers.enqueue({ card });
    trigger(QStringLiteral("File"), QStringLiteral("Open…"));
    ASSERT_EQ(presenter().openPanels.size(), 1);
    EXPECT_EQ(presenter().openPanels.last().directory, QDir::homePath());
    clickCollection(QStringLiteral("Recipe Library"));
    ASSERT_TRUE(recipeListNames().contains(QStringLiteral("Lemon Curd"))) << joined(recipeListNames());

    // Export opens where the card was chosen.
    clickRecipe(QStringLiteral("Lemon Curd"));
    presenter().exportAnswer = QDir(cards).filePath(QStringLiteral("Lemon Curd Copy.vrc"));
    trigger(QStringLiteral("File"), QStringLiteral("Export…"));
    ASSERT_EQ(presenter().exportPanels.size(), 1);
    EXPECT_EQ(presenter().exportPanels.last().directory, cards);
    EXPECT_TRUE(QFile::exists(presenter().exportAnswer));

    // So does the import window's Open…, and the page chosen there moves the next panel on.
    trigger(QStringLiteral("File"), QStringLiteral("Import…"));
    ASSERT_TRUE(shownImportWindow()) << "File > Import… showed no import window";
    EXPECT_EQ(openInImportWindowFrom(page), cards);
    shownImportWindow()->close();
    settle();
    quitByMenu();

    const auto library = readStore();
    EXPECT_TRUE(library->recipeNamed(QStringLiteral("Lemon Curd"))) << joined(library->recipeNames());

    // The next session remembers the folder.
    start();
    trigger(QStringLiteral("File"), QStringLiteral("Open…"));
    ASSERT_FALSE(presenter().openPanels.isEmpty());
    EXPECT_EQ(presenter().openPanels.last().directory, pages);
    trigger(QStringLiteral("File"), QStringLiteral("Import…"));
    ASSERT_TRUE(shownImportWindow());
    EXPECT_EQ(openInImportWindowFrom(page), pages);
    shownImportWindow()->close();
    settle();
    quitByMenu();
}

} // namespace
