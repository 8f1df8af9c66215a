#pragma once

#include "ManagedObjectID.h"
#include "VRCReader.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <utility>

class IngredientTrie;
class ManagedObject;
class ManagedObjectContext;
class RecipeMO;

// Reads Virtual Recipe Card text into new Recipe objects of a context: opened card files, web
// search replies and the recipe property lists of the web service and companion devices.
//
// Runs on the thread that owns the context. Off the main thread it saves the context itself; on
// the main thread the caller saves. Only whole cards become recipes: a card is kept as lines until
// its END line, so one cut short by a missing END line or by another BEGIN line leaves nothing
// behind in the context.
//
// A card keeps what a recipe can use, well past any real recipe and within what its page lays out
// at once: a value longer than its limit is cut, and the lines of a card past its limits are left
// out. What was cut is told by takeCuts.
class VRCManagedObjectReader : public VRCReader
{
public:
    // The name, category, cuisine and kitchen.
    static constexpr qsizetype kMaxNameLength = 1000;
    // Every other value: an ingredient line, a direction, a note, the description.
    static constexpr qsizetype kMaxValueLength = 10000;
    // The lines a card keeps, and the characters of its values after which it keeps no more lines.
    static constexpr qsizetype kMaxCardLines = 500;
    static constexpr qsizetype kMaxCardCharacters = 100000;
    // The limit of a tag's value: kMaxNameLength or kMaxValueLength.
    static qsizetype maxLength(QStringView tag);

    // A whole card that did not fit: its recipe's name, how many of its values each tag cut to
    // the limit ("NAME", "DIR", ...), and how many of its lines were left out.
    struct Cut {
        QString recipe;
        QMap<QString, qsizetype> shortened;
        qsizetype linesLeftOut = 0;
    };

    VRCManagedObjectReader();
    explicit VRCManagedObjectReader(const QString& string);

    // The most cards one read completes; 0, the default, means no limit.
    quint64 batchLimit() const { return m_batchLimit; }
    void setBatchLimit(quint64 batchLimit) { m_batchLimit = batchLimit; }

    // The new recipes of the whole text, in card order, whatever the batch limit.
    QList<RecipeMO*> setOfManagedObjectsInContext(ManagedObjectContext* context);
    // The new recipes of up to batchLimit cards, in card order. countProcessed receives how many
    // cards were completed; leftOverString, when the limit stopped the read, the text from the
    // first line after the last card read (as written, line breaks untouched), else a null string.
    QList<RecipeMO*> setOfManagedObjectsInContext(
        ManagedObjectContext* context, quint64* countProcessed, QString* leftOverString);
    // The same for a text read in many batches: each call goes on from where the last stopped,
    // over the text as it was at the first call, which is split into lines only once.
    // charactersLeft receives how much of the text is still to read, in the units of textSize()
    // (0 at its end).
    QList<RecipeMO*> nextBatchInContext(
        ManagedObjectContext* context, quint64* countProcessed, qsizetype* charactersLeft);

    // The lines, directions and notes of the recipes read go to the context as rows of values, not
    // objects (ManagedObjectContext::insertMemberRows), unless units are converted as lines are
    // read: a recipe holds them once it is saved. For readers whose recipes are saved before
    // anything reads their lists, such as opened card files.
    void setMembersAsRows(bool asRows) { m_membersAsRows = asRows; }

    // The cards cut since the last call, in card order.
    QList<Cut> takeCuts() { return std::exchange(m_cuts, {}); }

    // How much text one nextBatchInContext walks at most before it hands back, inside a card or a
    // value as well, so that no card's shape holds its caller: characters of the lines walked, each
    // line counting kLineWork more. 0, the default, means no limit.
    static constexpr qsizetype kLineWork = 64;
    qsizetype workLimit() const { return m_workLimit; }
    void setWorkLimit(qsizetype work) { m_workLimit = work; }
    // Whether the last nextBatchInContext stopped at the work limit, with a card or value still open.
    bool yielded() const { return m_yielded; }

protected:
    void parseLine(QStringView line, RecipeMO* recipe);
    // value is the text after the tag: "index:rest".
    void parseIngredientLine(QStringView value, RecipeMO* recipe);
    void parseDirectionLine(QStringView value, RecipeMO* recipe);
    void parseNoteLine(QStringView value, RecipeMO* recipe);

    // Finds or makes the named object of the recipe's context; an empty name clears the field.
    void setCategoryName(QStringView name, RecipeMO* recipe);
    void setCuisineName(QStringView name, RecipeMO* recipe);
    void setKitchenName(QStringView name, RecipeMO* recipe);

private:
    struct Walk;
    // The card being read, carried from one batch to the next: its lines kept so far (cut to the
    // limits), made into a recipe only once its END line is read. The lines follow one another in
    // one text, which keeps its room from card to card: no string is made per line.
    struct OpenCard {
        bool open = false;
        QString text;
        QList<Range> lines;
        QStringView line(qsizetype i) const
        {
            return QStringView(text).sliced(lines[i].location, lines[i].length);
        }
        qsizetype characters = 0;
        Cut cut;
        bool reportedOutside = false;
    };
    // A value being read over several lines: between start and end markers, or continued by the
    // untagged lines after it.
    struct OpenValue {
        enum Kind { None, Marked, Untagged } kind = None;
        QString text;
        qsizetype room = 0; // characters of text kept, past which lines are taken but not kept
        qsizetype first = 0;
        bool kept = false;
    };

    // Reads from line `from` up to batchLimit cards (and, when `yielding`, up to the work limit);
    // resume receives the line to go on from when a limit stopped the read, else -1.
    QList<RecipeMO*> readFrom(ManagedObjectContext* context, const WorkingLines& working, qsizetype from,
        quint64* countProcessed, qsizetype* resume, bool yielding = false);
    void beginRead(ManagedObjectContext* context);
    void endRead();
    // Reads the line at i; false when the batch limit stops the read after it.
    bool readLine(Walk& walk, qsizetype i);
    void openCard(Walk& walk, qsizetype i);
    bool closeCard(Walk& walk, qsizetype i);
    void dropOpenCard(const QString& why);
    // Starts m_card afresh, keeping the room of its lines.
    void resetCard();
    // Starts the value at line i; takes line i into the open value (true), or ends that value
    // when line i is no part of it (false).
    void startValue(Walk& walk, qsizetype i);
    bool continueValue(Walk& walk, qsizetype i);
    void endValue();
    // Cuts the tagged line's value to its limit, and counts it against the card's.
    void fitToLimits(QString& line);
    // The open card's recipe, made from its lines.
    RecipeMO* makeRecipe();
    RecipeMO* beginRecipe();
    void completeRecipe(RecipeMO* recipe);
    void setVocabularyName(QStringView name, const QString& entityName, const QString& key, RecipeMO* recipe);
    // The object of that entity and name, found or made; `named` is "Entity:name".
    ManagedObject* vocabularyObject(const QString& named, const QString& name, const QString& entityName);
    void addItem(const QString& entityName, QStringView value, RecipeMO* recipe);
    ManagedObject* ingredientNamed(const QString& name);
    ManagedObject* lookUpIngredient(const QString& name);
    // The unit a text names as a word followed by a space, the first the units engine finds.
    QString measureInText(QStringView text);
    // The display name of the unit a measure's text names (made for the run when none does).
    QString displayMeasure(QStringView text);
    // An ingredient line's name field: whether it names an ingredient (it is no unit), the name
    // without its unit words, and the first of those.
    struct NameParts {
        bool named = false;
        QString name;
        QString unit;
    };
    const NameParts& nameParts(QStringView text);
    void forgetNames();
    // The open card's rows of one list: the keys its rows give, and whether an empty text
    // is the placeholder a card writes for an empty list.
    struct ListRows {
        QString relationship;
        QStringList keys;
        bool placeholderText = false;
        QList<QVariantList> rows;
    };
    enum ListRowsOf { IngredientRows, DirectionRows, NoteRows };
    // Hands the open card's rows to the context, in order of their index and numbered from 1.
    void insertListRows(RecipeMO* recipe);
    // The same for lists read as objects.
    void settleListObjects(RecipeMO* recipe);
    void forgetUnitAnswers();
    bool beginsWithTag(QStringView trimmedLine) const;

    quint64 m_batchLimit = 0;
    qsizetype m_workLimit = 0;
    bool m_yielded = false;
    OpenCard m_card;
    OpenValue m_value;
    // Unfinished cards left out of the text so far, of which the first kDroppedLogged are logged.
    static constexpr qsizetype kDroppedLogged = 10;
    qsizetype m_dropped = 0;
    // The text of nextBatchInContext, and the line its next batch starts at (-1: the end).
    std::unique_ptr<WorkingLines> m_working;
    qsizetype m_resumeLine = 0;
    // For the length of one read.
    ManagedObjectContext* m_context = nullptr;
    std::shared_ptr<IngredientTrie> m_trie;
    // "Entity:name" to the object found or made for it during this read.
    QHash<QString, ManagedObject*> m_namedObjects;
    QString m_namedKey;
    QHash<QString, ManagedObject*> m_ingredients;
    // "Entity:name" to what was found or made for it since the text's first read, by ID: the
    // context may let go of objects between reads.
    QHash<QString, ManagedObjectID> m_vocabulary;
    const ManagedObjectContext* m_vocabularyContext = nullptr;
    // What the units engine answered during this read, until a unit is added.
    QHash<QString, QString> m_measuresInText;
    QHash<QString, QString> m_displayMeasures;
    QHash<QString, NameParts> m_nameParts;
    bool m_convertUnits = false;
    bool m_membersAsRows = false;
    // Whether this read keeps the open card's lists as rows (ingredients, directions, notes).
    bool m_rowsThisRead = false;
    ListRows m_listRows[3];
    QList<Cut> m_cuts;
};
