/*
 * Shows a RecipeEditingModel's text in a QTextEdit and sends every edit back through the model
 * instead of editing the document directly. The constructor installs hooks on the model: text
 * changes are copied into the QTextDocument, the model's selection becomes the text cursor, and a
 * debounce timer drives the completion popup. Cursor moves made by Qt go back to the model as
 * proposed selections, and m_applying keeps the view's own updates from being echoed back. Keys,
 * input method text, paste, drops and context-menu actions are routed to the model or to callback
 * members. Beside the text the view positions a picture well, keeps block margins clear of the
 * notch beside it, rebuilds hover rectangles after a delay, and paints the hover bubble, the edit
 * box outline and a bottom shadow.
 */
#include "RVTextView.h"

#include "CardAttachmentHandler.h"
#include "CardTextDocument.h"
#include "ConstantManager.h"
#include "IsEmpty.h"
#include "RVTextContainer.h"
#include "RecipeCardAttributes.h"
#include "RecipeEditingModel.h"
#include "RunLoop.h"
#include "UndoManager.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextFrame>
#include <memory>

namespace
{

// The picture well's place in the notch.
constexpr int WellWidth = 160;
constexpr int WellHeight = 200;
constexpr int WellTop = 17;

// True for the eight arrow, Home, End and page keys; keyPressEvent passes these to QTextEdit so
// the caret moves natively and the move reaches the model through cursorMoved.
bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

// Sets up the document before it is filled, then installs the model hooks and hands the model
// m_layout, which the destructor takes back.
RVTextView::RVTextView(RecipeEditingModel& page, RVTextContainer& container, QWidget* parent)
    : QTextEdit(parent)
    , m_page(page)
    , m_container(container)
    , m_layout(document())
{
    // Qt's own undo stays off because the undo and redo keys are caught in keyPressEvent and
    // passed to undoOrRedo.
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    document()->setDocumentMargin(0);
    // Only the left margin adds RVTextContainer::Margin; the right side stays at the line padding
    // because applyNotch adds per-block right margins there.
    QTextFrameFormat root = document()->rootFrame()->frameFormat();
    root.setLeftMargin(RVTextContainer::Margin + container.lineFragmentPadding());
    root.setTopMargin(RVTextContainer::Margin);
    root.setRightMargin(container.lineFragmentPadding());
    root.setBottomMargin(RVTextContainer::Margin);
    document()->rootFrame()->setFrameFormat(root);
    // The handler lays out and draws the attachment objects that CardTextDocument puts in the
    // text.
    m_attachments = new CardAttachmentHandler(container.lineFragmentPadding(), this);
    document()->documentLayout()->registerHandler(CardTextDocument::AttachmentObjectType, m_attachments);
    setReadOnly(!page.isEditable());
    viewport()->setAcceptDrops(true);
    // A zero-width caret hides the cursor until editorChanged sees editing and widens it to 1.
    setCursorWidth(0);

    m_completions = new QStringListModel(this);
    m_completer = new QCompleter(m_completions, this);
    m_completer->setWidget(this);
    // The popup shows the list exactly as doCompletion sets it, without filtering it by a prefix.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
        [this](const QString& completion) { insertCompletion(completion); });

    RecipeEditingModel::Hooks& hooks = page.hooks();
    hooks.textChanged = [this](Range replaced, qsizetype newLength) { textChanged(replaced, newLength); };
    hooks.selectionChanged = [this](Range selection) { showSelection(selection); };
    hooks.editorChanged = [this] { editorChanged(); };
    // Each start cancels any pending run and posts a new one, so completion runs only after typing
    // pauses for 0.15 s. The id is zeroed before doCompletion so a later cancel never targets a
    // run that has already fired.
    hooks.startCompletionTimer = [this] {
        RunLoop::cancel(m_completionTimer);
        m_completionTimer = RunLoop::postAfterDelay(0.15, [this] {
            m_completionTimer = 0;
            doCompletion();
        });
    };
    hooks.stopCompletionTimer = [this] {
        RunLoop::cancel(m_completionTimer);
        m_completionTimer = 0;
    };
    page.setLayout(&m_layout);
    connect(this, &QTextEdit::cursorPositionChanged, this, &RVTextView::cursorMoved);
    connect(this, &QTextEdit::selectionChanged, this, &RVTextView::cursorMoved);

    // The wrap mode is chosen before filling, and the notch is applied after filling because it
    // reads the laid-out block positions.
    chooseWrapMode(page.textStorage().string());
    CardTextDocument::fill(document(), page.textStorage());
    applyNotch();
}

// Counts consecutive non-space characters. One run longer than kLongestWrappedWord switches the
// whole document to WrapAnywhere, and the scan stops there. The mode is set only when it differs,
// which avoids an extra relayout.
void RVTextView::chooseWrapMode(const QString& text)
{
    qsizetype run = 0;
    bool longWord = false;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestWrappedWord) {
            longWord = true;
            break;
        }
    }
    const QTextOption::WrapMode mode
        = longWord ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != mode)
        setWordWrapMode(mode);
}

// Both delayed callbacks capture this, so they are cancelled; the hooks are cleared so the model
// cannot call into a destroyed view.
RVTextView::~RVTextView()
{
    RunLoop::cancel(m_completionTimer);
    RunLoop::cancel(m_trackingRectUpdate);
    RecipeEditingModel::Hooks& hooks = m_page.hooks();
    hooks.textChanged = {};
    hooks.selectionChanged = {};
    hooks.editorChanged = {};
    hooks.startCompletionTimer = {};
    hooks.stopCompletionTimer = {};
    m_page.setLayout(nullptr);
}

// --- mirroring the model ---

void RVTextView::textChanged(Range replaced, qsizetype newLength)
{
    // While the document is being rewritten, the cursor signals it emits are ignored by
    // cursorMoved instead of being reported as a new selection.
    m_applying = true;
    chooseWrapMode(m_page.textStorage().string());
    // Swaps the document's old range for the model's new characters at the same start. For
    // example, typing one letter at 5 gives replaced {5,0} and newLength 1.
    CardTextDocument::replace(document(), replaced, m_page.textStorage(), { replaced.location, newLength });
    m_applying = false;
    // An edit can move blocks across the notch's bottom edge and shift fields, so the margins and
    // hover areas are redone afterwards.
    applyNotch();
    updateTrackingRects();
}

void RVTextView::showSelection(Range selection)
{
    m_applying = true;
    QTextCursor cursor(document());
    // characterCount includes the final paragraph separator, so count - 1 is the last valid
    // position; for "abc" the count is 4 and positions are clamped to 3.
    const int last = document()->characterCount() - 1;
    cursor.setPosition(std::min<int>(int(selection.location), last));
    cursor.setPosition(std::min<int>(int(maxRange(selection)), last), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    m_applying = false;
}

// Turns Qt's selection into a {start, length} Range and offers it to the model. Unchanged ranges
// are skipped so the model is not asked again for the same range.
void RVTextView::cursorMoved()
{
    if (m_applying)
        return;
    const QTextCursor cursor = textCursor();
    const Range proposed { cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart() };
    if (proposed == m_page.selectedRange())
        return;
    m_page.changeSelection(proposed);
    // The rules may have moved it.
    if (m_page.selectedRange() != proposed)
        showSelection(m_page.selectedRange());
}

// Editable and editing are separate states: read-only follows isEditable, while the visible caret
// appears only while isEditing.
void RVTextView::editorChanged()
{
    setReadOnly(!m_page.isEditable());
    // Pictures drop in both modes.
    viewport()->setAcceptDrops(true);
    setCursorWidth(m_page.isEditing() ? 1 : 0);
    viewport()->update();
}

// The flag stops re-entry while margins are changing, because resize handling calls this method
// again.
void RVTextView::applyNotch()
{
    if (m_applyingNotch)
        return;
    m_applyingNotch = true;
    // The container's width is set first because the notch coordinates read next come from the
    // container.
    m_container.setWidth(viewport()->width());
    // The notch's bottom edge in document coordinates, offset by the top frame margin.
    const double notchBottom = double(m_container.RVTextContainerNotchY()) + RVTextContainer::Margin;
    const double notch = m_container.RVTextContainerNotchX();
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    // Blocks that start beside the notch end before it; moving one may move those below.
    for (int pass = 0; pass < 3; ++pass) {
        bool changed = false;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            const double top = layout->blockBoundingRect(block).top();
            // Blocks starting above the notch's bottom get the notch's X as right margin and all
            // others get 0. With notchBottom 217, a block at top 200 gets the notch margin and a
            // block at 230 gets 0.
            const double wanted = top < notchBottom ? notch : 0.0;
            if (block.blockFormat().rightMargin() == wanted) {
                // The first block below the notch that already has no margin ends this pass,
                // leaving the blocks after it as they are.
                if (top >= notchBottom && wanted == 0.0)
                    break;
                continue;
            }
            QTextCursor cursor(block);
            QTextBlockFormat format;
            format.setRightMargin(wanted);
            // The format merge can move the cursor, so cursorMoved is kept from reporting it.
            m_applying = true;
            cursor.mergeBlockFormat(format);
            m_applying = false;
            changed = true;
        }
        // At most three passes run, and a pass that changes no margin ends the loop early.
        if (!changed)
            break;
    }
    m_applyingNotch = false;
}

// --- picture well ---

void RVTextView::setImageView(QWidget* imageView)
{
    // Passing null only forgets the widget; a previous widget is left where it was.
    m_imageView = imageView;
    if (imageView) {
        imageView->setParent(viewport());
        imageView->show();
        placeImageView();
    }
}

void RVTextView::placeImageView()
{
    // The well sits against the viewport's right edge and WellTop below the document top, so a
    // vertical scroll of 50 puts its top at 17 - 50 = -33.
    if (m_imageView)
        m_imageView->setGeometry(
            viewport()->width() - WellWidth, WellTop - verticalScrollBar()->value(), WellWidth, WellHeight);
}

void RVTextView::resizeEvent(QResizeEvent* event)
{
    // A new width moves the well, changes the notch and changes which fields are visible.
    QTextEdit::resizeEvent(event);
    placeImageView();
    applyNotch();
    updateTrackingRects();
}

// --- coordinates ---

QPointF RVTextView::documentPoint(QPointF point) const
{
    // Adds the scroll offsets; with a vertical scroll of 120, viewport (10,30) becomes document
    // (10,150). viewportPoint below subtracts them again.
    return point + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QPointF RVTextView::viewportPoint(QPointF point) const
{
    return point - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// --- keys ---

namespace
{

// Ctrl+Y is the Recipe menu's Change Yield of Recipe…, whatever the desktop binds it to; Redo is
// Ctrl+Shift+Z.
bool isYieldKey(const QKeyEvent* key)
{
    // Matches exactly Ctrl+Y; any extra modifier makes it a different key.
    return key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y);
}

bool isRedoKey(const QKeyEvent* key)
{
    // The platform's redo binding counts unless it is Ctrl+Y, and Ctrl+Shift+Z always counts.
    return (key->matches(QKeySequence::Redo) && !isYieldKey(key))
        || key->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
}

} // namespace

bool RVTextView::event(QEvent* event)
{
    // While the card is edited, the page's own undo, cut and paste win over the window's menu
    // shortcuts; reading it, the window's undo acts on the library.
    if (event->type() == QEvent::ShortcutOverride && m_page.isEditable()) {
        // Accepting the override makes Qt deliver the key to keyPressEvent instead of firing the
        // window shortcut. Ignoring Ctrl+Y lets the window's shortcut fire even while editing.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || isRedoKey(key) || key->matches(QKeySequence::Cut)
            || key->matches(QKeySequence::Paste)) {
            event->accept();
            return true;
        }
        if (isYieldKey(key)) {
            event->ignore();
            return false;
        }
    }
    return QTextEdit::event(event);
}

void RVTextView::keyPressEvent(QKeyEvent* event)
{
    if (m_completer->popup()->isVisible()) {
        // The list is an offer: only a key that means "take it" takes it, every other key keeps
        // its meaning on the card (a line break is never swallowed).
        const bool plain = !(event->modifiers() & ~(Qt::KeypadModifier));
        // Plain means no modifier except the keypad flag. If takeCompletion refuses, the popup is
        // hidden and the key goes on to its usual meaning.
        if (plain && (event->key() == Qt::Key_Right || event->key() == Qt::Key_End) && takeCompletion())
            return;
        m_completer->popup()->hide();
        if (event->key() == Qt::Key_Escape)
            return;
    }
    // Undo and redo are tested before the Yield key because isRedoKey already excludes Ctrl+Y.
    if (event->matches(QKeySequence::Undo)) {
        undoOrRedo(true);
        return;
    }
    if (isRedoKey(event)) {
        undoOrRedo(false);
        return;
    }
    // Swallowed so QTextEdit gives Ctrl+Y no meaning of its own.
    if (isYieldKey(event))
        return;
    if (event->matches(QKeySequence::Cut)) {
        cut();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        pastePlainText();
        return;
    }
    // Copy and Select All change no text, so QTextEdit handles them; the selection Select All
    // makes still reaches the model through cursorMoved.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    // The model gets the command first. When not editing, the key falls through and Home or End is
    // handled as a navigation key.
    if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        m_page.keyCommand(QStringLiteral("moveToBeginningOfDocument:"));
        if (m_page.isEditing())
            return;
    }
    if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        m_page.keyCommand(QStringLiteral("moveToEndOfDocument:"));
        if (m_page.isEditing())
            return;
    }
    // Editing keys become command strings for the model, which changes the text and reports back
    // through the textChanged hook.
    switch (event->key()) {
    case Qt::Key_Tab:
        m_page.keyCommand(QStringLiteral("insertTab:"));
        return;
    case Qt::Key_Backtab:
        m_page.keyCommand(QStringLiteral("insertBacktab:"));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_page.keyCommand(QStringLiteral("insertNewline:"));
        return;
    case Qt::Key_Backspace:
        m_page.keyCommand(QStringLiteral("deleteBackward:"));
        return;
    case Qt::Key_Delete:
        m_page.keyCommand(QStringLiteral("deleteForward:"));
        return;
    default:
        break;
    }
    if (isNavigationKey(event->key())) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    // Text counts as typing only if every character is printable or a line separator.
    const QString text = event->text();
    const bool printable = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.isPrint() || c == QChar::LineSeparator;
    });
    // Ctrl and Meta combinations are shortcuts, never typed text.
    if (printable && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        m_page.typeText(text);
        ensureCursorVisible();
        return;
    }
    // Ignored keys travel on to the parent widget.
    event->ignore();
}

void RVTextView::inputMethodEvent(QInputMethodEvent* event)
{
    // Only committed text reaches the card; composing text is not shown in place.
    if (!event->commitString().isEmpty()) {
        // The replacement start is relative to the selection start and is clamped at 0. With the
        // selection at 10, start -3 and length 3 replace {7,3}.
        Range range = m_page.selectedRange();
        if (event->replacementLength() == 0) {
            m_page.typeText(event->commitString());
            event->accept();
            return;
        }
        range.location = std::max<qsizetype>(0, range.location + event->replacementStart());
        range.length = event->replacementLength();
        m_page.replaceCharactersInRange(range, event->commitString());
    }
    event->accept();
}

void RVTextView::undoOrRedo(bool undo)
{
    // Does nothing when no callback is set.
    if (undoOrRedoRequested)
        undoOrRedoRequested(undo);
}

// --- cut, paste, drops ---

void RVTextView::cut()
{
    // An empty selection cuts nothing.
    const Range selection = m_page.selectedRange();
    if (selection.length == 0)
        return;
    const QString before = m_page.textStorage().string();
    const QString text = before.mid(selection.location, selection.length);
    // Cutting a whole field leaves its placeholder: the text still went, so it is on the clipboard.
    m_page.replaceCharactersInRange(selection, {});
    // Comparing the whole string before and after shows whether the model allowed the deletion; if
    // it refused, the clipboard is left untouched.
    if (m_page.textStorage().string() != before)
        QApplication::clipboard()->setText(text);
}

void RVTextView::pastePlainText()
{
    // Only the clipboard's plain text is used; an empty clipboard changes nothing.
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty())
        m_page.insertText(text);
}

bool RVTextView::canInsertFromMimeData(const QMimeData* source) const
{
    // Any source with text can be inserted; insertFromMimeData keeps only the plain text.
    return source && source->hasText();
}

void RVTextView::insertFromMimeData(const QMimeData* source)
{
    // Always plain text: styled text from elsewhere never enters the card.
    if (source && source->hasText())
        m_page.insertText(source->text());
}

void RVTextView::dragEnterEvent(QDragEnterEvent* event)
{
    // Pictures are offered to acceptsPicture first and are taken in both modes; text is accepted
    // only while editing.
    if (acceptsPicture && acceptsPicture(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    if (event->mimeData()->hasText() && m_page.isEditing())
        event->acceptProposedAction();
    else
        event->ignore();
}

void RVTextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (acceptsPicture && acceptsPicture(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    // While moving, text is accepted only over the edit box, compared in document coordinates.
    const bool inBox = m_page.editBoxRect().contains(documentPoint(event->position()));
    if (event->mimeData()->hasText() && inBox)
        event->acceptProposedAction();
    else
        event->ignore();
}

void RVTextView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (acceptsPicture && acceptsPicture(data)) {
        const bool taken = recipeViewShouldPerformDragOperation && recipeViewShouldPerformDragOperation(data);
        taken ? event->acceptProposedAction() : event->ignore();
        return;
    }
    // Text drops land only inside the edit box, tested in view (document) coordinates.
    const QPointF point = documentPoint(event->position());
    if (!data->hasText() || !m_page.editBoxRect().contains(point)) {
        event->ignore();
        return;
    }
    // A fuzzy hit gives the nearest character position. The caret is collapsed there so insertText
    // lands at the drop point.
    const int position = document()->documentLayout()->hitTest(point, Qt::FuzzyHit);
    m_page.changeSelection({ position, 0 });
    m_page.insertText(data->text());
    // A copy action keeps the drag source from deleting its own text.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

QMenu* RVTextView::contextMenuForPoint(QPointF point)
{
    // The point is in document coordinates. Without the menu callback no field menu exists.
    if (!contextualMenuForAttributeValue)
        return nullptr;
    const AttributedString& text = m_page.textStorage();
    const qsizetype hit = m_layout.characterIndexForPoint(point);
    // Points past the text, or on no character, give no field menu.
    if (hit == Range::NotFound || hit >= text.length())
        return nullptr;
    // From the line's first character, run by run, to the first field value.
    const QRectF line = m_layout.lineRectForCharacter(hit);
    qsizetype index = m_layout.characterIndexForPoint(QPointF(line.left() + 0.5, line.center().y()));
    // If the line's first character cannot be found or lies after the hit, the scan starts at the
    // hit itself.
    if (index == Range::NotFound || index > hit)
        index = hit;
    while (index < text.length()) {
        Range run;
        const QVariant value = text.attributeAtIndex(RVValueAttribute, index, &run);
        if (isEmpty(value)) {
            // Runs without a value are skipped whole: a run {4,6} moves index to 10. A zero-length
            // run steps by one so the loop still advances. The scan can continue past the clicked
            // line.
            index = run.length > 0 ? run.location + run.length : index + 1;
            continue;
        }
        const QString keyPath = value.toString();
        // For ingredient constants the menu is for the ingredients list, with the item number
        // taken from the last character of the run.
        if (ConstantManager::defaultManager().groupKeyForConstant(keyPath) == KRIngredientConstantGroup) {
            const qsizetype last = run.location + run.length - 1;
            // Reads the item number from the run's last character.
            const quint64 item = text.attributeAtIndex(RVIndexAttribute, last).toULongLong();
            return contextualMenuForAttributeValue(QStringLiteral("ingredients"), item, this);
        }
        return contextualMenuForAttributeValue(keyPath, 0, this);
    }
    return nullptr;
}

void RVTextView::contextMenuEvent(QContextMenuEvent* event)
{
    // Reading the card, a field has its own menu; editing, the text's menu serves.
    if (!m_page.isEditable()) {
        // The unique_ptr deletes the menu when exec returns. With no field under the point, the
        // text menu is shown instead.
        if (std::unique_ptr<QMenu> fieldMenu { contextMenuForPoint(documentPoint(event->pos())) }) {
            fieldMenu->exec(event->globalPos());
            return;
        }
    }
    std::unique_ptr<QMenu> menu { textContextMenu(event->pos()) };
    menu->exec(event->globalPos());
}

QMenu* RVTextView::textContextMenu(QPoint point)
{
    // Returns a menu the caller owns; contextMenuEvent deletes it after exec.
    QMenu* menu = createStandardContextMenu(point);
    // Every action that changes text goes through the page's rules; the text document keeps no
    // undo of its own, so the page says what can be undone.
    static const std::pair<const char*, Command> routed[] = {
        { "edit-undo", Command::Undo },
        { "edit-redo", Command::Redo },
        { "edit-cut", Command::Cut },
        { "edit-paste", Command::Paste },
        { "edit-delete", Command::Delete },
    };
    for (QAction* action : menu->actions()) {
        for (const auto& [name, command] : routed) {
            if (action->objectName() != QLatin1String(name))
                continue;
            // The standard actions are found by object name. Disconnecting them stops QTextEdit's
            // own slots from editing the document.
            action->disconnect();
            // The enabled state is computed when the menu is built; performEditCommand checks
            // again when an action fires.
            action->setEnabled(handlesEditCommand(command) && canPerformEditCommand(command));
            connect(action, &QAction::triggered, this,
                [this, routedCommand = command] { performEditCommand(routedCommand); });
        }
    }
    return menu;
}

bool RVTextView::handlesEditCommand(Command command) const
{
    // Copy and Select All work while reading; every other command needs an editable page.
    return m_page.isEditable() || command == Command::Copy || command == Command::SelectAll;
}

bool RVTextView::canPerformEditCommand(Command command) const
{
    // Cut and Delete need editing and a non-empty selection; Paste needs editing and clipboard
    // text; Select All needs any text.
    const bool selection = m_page.selectedRange().length > 0;
    switch (command) {
    case Command::Undo:
    case Command::Redo:
        // Undo and redo are possible only when the callback returns a non-null UndoManager.
        return undoManagerForUndoOrRedo && undoManagerForUndoOrRedo(command == Command::Undo);
    case Command::Cut:
    case Command::Delete:
        return m_page.isEditing() && selection;
    case Command::Copy:
        return selection;
    case Command::Paste:
        return m_page.isEditing() && !QApplication::clipboard()->text().isEmpty();
    case Command::SelectAll:
        return m_page.textStorage().length() > 0;
    }
    return false;
}

void RVTextView::performEditCommand(Command command)
{
    // Repeats both checks, so an action that became stale before it fired does nothing.
    if (!handlesEditCommand(command) || !canPerformEditCommand(command))
        return;
    switch (command) {
    case Command::Undo:
    case Command::Redo:
        undoOrRedo(command == Command::Undo);
        break;
    case Command::Cut:
        cut();
        break;
    case Command::Copy:
        copy();
        break;
    case Command::Paste:
        pastePlainText();
        break;
    case Command::SelectAll:
        // Through the selection rules: editing, that is the chosen field.
        selectAll();
        break;
    case Command::Delete:
        m_page.replaceCharactersInRange(m_page.selectedRange(), {});
        break;
    }
    // The caret may have moved out of sight after any of these commands.
    ensureCursorVisible();
}

QString RVTextView::undoStepName(bool undo) const
{
    // Without a callback or a manager the name is empty.
    const UndoManager* manager = undoManagerForUndoOrRedo ? undoManagerForUndoOrRedo(undo) : nullptr;
    if (!manager)
        return {};
    return undo ? manager->undoActionName() : manager->redoActionName();
}

RVTextView::MenuItemState RVTextView::validateDeleteMenuItem(bool textCanBeDeleted, bool recipeCanBeDeleted)
{
    // Deleting text wins over deleting the recipe; if neither is possible, a disabled "Delete"
    // item is returned.
    if (textCanBeDeleted)
        return { tr("Delete"), true };
    if (recipeCanBeDeleted)
        return { tr("Delete Recipe"), true };
    return { tr("Delete"), false };
}

// --- mouse ---

void RVTextView::mousePressEvent(QMouseEvent* event)
{
    // Button attachments are tested before anything else, using the document point under the
    // mouse.
    const QPointF point = documentPoint(event->position());
    const qsizetype index = m_layout.characterIndexForPoint(point);
    const AttributedString& text = m_page.textStorage();
    if (index != Range::NotFound && index < text.length()) {
        // Only a character whose attachment has a Button cell starts tracking, using that
        // character's bounding rectangle.
        const QVariant attachment = text.attributeAtIndex(NSAttachmentAttributeName, index);
        if (attachment.canConvert<TextAttachment>()
            && attachment.value<TextAttachment>().cell == TextAttachment::Cell::Button) {
            m_buttonTracking = RVButtonTextAttachmentCell::trackMouse(
                event->button(), m_layout.boundingRectForRange({ index, 1 }));
            // The index is kept even when tracking did not become active, and mouseReleaseEvent
            // consumes that release.
            m_buttonIndex = index;
            if (m_buttonTracking.active)
                return;
        }
    }
    // Non-left buttons get QTextEdit's default handling.
    if (event->button() != Qt::LeftButton) {
        QTextEdit::mousePressEvent(event);
        return;
    }
    // While reading, a click inside the hover bubble opens the menu for the field under the
    // bubble's centre.
    if (!m_page.isEditable()) {
        // A click on a hover bubble opens its field's menu.
        if (m_popupRect.contains(point)) {
            if (std::unique_ptr<QMenu> fieldMenu { contextMenuForPoint(m_popupRect.center()) }) {
                fieldMenu->exec(event->globalPosition().toPoint());
                return;
            }
        }
        QTextEdit::mousePressEvent(event);
        return;
    }
    // While editing, the model decides. Only a PlaceCaret result lets QTextEdit move the caret,
    // and cursorMoved then reports the move.
    if (m_page.mouseDown(point) == RecipeEditingModel::Click::PlaceCaret)
        QTextEdit::mousePressEvent(event);
    viewport()->update();
}

void RVTextView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = documentPoint(event->position());
    // While a button is tracked, drags go only to the button and never select text.
    if (m_buttonTracking.active) {
        RVButtonTextAttachmentCell::mouseDragged(m_buttonTracking, point);
        return;
    }
    if (!m_page.isEditable()) {
        QRectF bubble;
        // The bubble is the first hover rectangle containing the point, or empty when none does; a
        // repaint happens only when it changes.
        for (const QRectF& rect : m_trackingRects)
            if (rect.contains(point)) {
                bubble = rect;
                break;
            }
        if (bubble != m_popupRect) {
            m_popupRect = bubble;
            viewport()->update();
        }
    }
    QTextEdit::mouseMoveEvent(event);
}

void RVTextView::mouseReleaseEvent(QMouseEvent* event)
{
    // Any recorded button press owns the release. The index is reset before the model is notified,
    // and the release is consumed even when the button was not clicked.
    if (m_buttonTracking.active || m_buttonIndex >= 0) {
        const bool clicked
            = RVButtonTextAttachmentCell::mouseUp(m_buttonTracking, documentPoint(event->position()));
        const qsizetype index = m_buttonIndex;
        m_buttonIndex = -1;
        if (clicked)
            m_page.clickedOnCellAtIndex(index);
        if (clicked || index >= 0)
            return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

// --- hover areas ---

void RVTextView::updateTrackingRects()
{
    // Calls are merged: while one rebuild is pending, further calls do nothing, and the rebuild
    // runs 0.1 s later.
    if (m_trackingRectUpdate)
        return;
    m_trackingRectUpdate = RunLoop::postAfterDelay(0.1, [this] {
        m_trackingRectUpdate = 0;
        recreateTrackingRects();
    });
}

void RVTextView::recreateTrackingRects()
{
    // Each rebuild counts, clears the bubble, and keeps only rectangles that meet the visible area
    // in document coordinates.
    ++m_trackingRectRebuilds;
    m_popupRect = {};
    m_trackingRects.clear();
    if (m_page.textStorage().length() == 0 || !generateTrackingRects) {
        viewport()->update();
        return;
    }
    const std::optional<QList<QRectF>> rects = generateTrackingRects();
    // The rectangles are filtered against the area visible now; scrolling alone does not rebuild
    // them.
    const QRectF visible(documentPoint({ 0, 0 }), QSizeF(viewport()->size()));
    if (rects)
        for (const QRectF& rect : *rects)
            if (rect.intersects(visible))
                m_trackingRects.append(rect);
    viewport()->update();
}

// --- completion ---

Range RVTextView::partialWordRange() const
{
    const Range selection = m_page.selectedRange();
    const QString& text = m_page.textStorage().string();
    qsizetype start = selection.location;
    // Walks back over letters and digits from the selection start. In "add sugar" with the caret
    // at 7, start becomes 4 and the range is {4,3}, "sug".
    while (start > 0 && text.at(start - 1).isLetterOrNumber())
        --start;
    return { start, selection.location - start };
}

void RVTextView::doCompletion()
{
    const Range partial = partialWordRange();
    // No partial word, or no list from the model, leaves the popup unshown and the offered range
    // unchanged.
    if (partial.length == 0)
        return;
    const std::optional<QStringList> words = m_page.completionsForPartialWordRange(partial);
    if (!words)
        return;
    m_completionRange = partial;
    m_completions->setStringList(*words);
    // The popup is placed under the word's first character, on a rectangle 200 pixels wide in
    // viewport coordinates.
    const QRectF caret = m_layout.boundingRectForRange({ std::max<qsizetype>(0, partial.location), 1 });
    QRect at = QRectF(viewportPoint(caret.bottomLeft()), QSizeF(200, 1)).toAlignedRect();
    m_completer->complete(at);
    // The library's lists start with the typed word itself: the entry after it is highlighted, so
    // Right arrow or End takes a completion.
    const QString typed = m_page.textStorage().string().mid(partial.location, partial.length);
    if (words->size() > 1 && words->front().compare(typed, Qt::CaseInsensitive) == 0)
        m_completer->popup()->setCurrentIndex(m_completer->completionModel()->index(1, 0));
}

QStringList RVTextView::completionList() const
{
    // Empty whenever the popup is hidden, even if the model still holds the last list.
    return m_completer->popup()->isVisible() ? m_completions->stringList() : QStringList();
}

bool RVTextView::takeCompletion()
{
    const Range selection = m_page.selectedRange();
    const QString& text = m_page.textStorage().string();
    const qsizetype end = maxRange(m_completionRange);
    // Takes nothing unless the caret is collapsed at the end of the offered word, the word is
    // unchanged, and no letter or digit follows it.
    if (selection != Range { end, 0 } || partialWordRange() != m_completionRange
        || (end < text.size() && text.at(end).isLetterOrNumber()))
        return false;
    const QModelIndex current = m_completer->popup()->currentIndex();
    // Uses the highlighted entry, or the list's first entry when none is highlighted.
    const QString completion
        = current.isValid() ? current.data().toString() : m_completions->stringList().value(0);
    // Once the checks pass, the popup is hidden even if no completion is found.
    m_completer->popup()->hide();
    if (completion.isEmpty())
        return false;
    insertCompletion(completion);
    return true;
}

void RVTextView::insertCompletion(const QString& completion)
{
    // Only onto the word it was offered for, while the caret still ends it.
    if (m_completionRange.length == 0 || m_page.selectedRange() != Range { maxRange(m_completionRange), 0 }
        || partialWordRange() != m_completionRange)
        return;
    // Called both from the popup's activated signal and from takeCompletion; both go through the
    // checks above.
    const QString typed
        = m_page.textStorage().string().mid(m_completionRange.location, m_completionRange.length);
    // The letters the user typed keep their case.
    const QString replacement = typed + completion.mid(typed.size());
    // The range is cleared before replacing, so a second activation finds length 0 and does
    // nothing. Typed "Sug" with completion "sugar" becomes "Sug" + "ar" = "Sugar".
    const Range word = std::exchange(m_completionRange, {});
    m_page.replaceCharactersInRange(word, replacement);
}

// --- drawing ---

void RVTextView::scrollContentsBy(int dx, int dy)
{
    QTextEdit::scrollContentsBy(dx, dy);
    // Scrolling moves the painted pixels, the bottom shadow with them: the whole visible area is
    // painted again so that no copy of the shadow stays over the text.
    if (dx != 0 || dy != 0)
        viewport()->update();
}

void RVTextView::paintEvent(QPaintEvent* event)
{
    // The bubble is painted before QTextEdit draws, so it sits under the text. The painter is
    // ended first because the base class opens its own painter on the viewport.
    QPainter painter(viewport());
    const QPointF offset = viewportPoint({ 0, 0 });
    painter.translate(offset);
    if (!m_page.isEditable() && !m_popupRect.isEmpty()) {
        // The hover bubble, under the text.
        const double radius = m_popupRect.height() / 2;
        // The bubble is rounded at half its height and widened by half that radius on each side: a
        // rectangle 20 high gets radius 10 and 5 extra on each side.
        QRectF bubble = m_popupRect.adjusted(-radius / 2, 0, radius / 2, 0);
        QPainterPath path;
        path.addRoundedRect(bubble, radius, radius);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, QColor(Qt::lightGray));
    }
    painter.end();

    QTextEdit::paintEvent(event);

    QPainter over(viewport());
    over.translate(offset);
    const QRectF box = m_page.isEditable() ? m_page.editBoxRect() : QRectF();
    if (!box.isEmpty()) {
        // A grey outline with a soft shadow falling below and to the right of it.
        for (int i = 1; i <= 4; ++i) {
            // Four one-pixel strips step outwards with alpha 38, 28, 18 and 8, fading the shadow.
            const QColor shade(0, 0, 0, 48 - 10 * i);
            over.fillRect(QRectF(box.left() + 1.5, box.bottom() + i - 1, box.width(), 1), shade);
            over.fillRect(QRectF(box.right() + i - 1, box.top() + 4.5, 1, box.height() - 3), shade);
        }
        over.setPen(QColor(Qt::gray));
        over.setBrush(Qt::NoBrush);
        over.drawRect(box);
    }
    // The bottom shadow belongs to the viewport, not the document, so it stays fixed while the
    // text scrolls.
    over.resetTransform();
    // A soft shadow along the bottom of the visible area.
    QLinearGradient shadow(0, viewport()->height() - 6, 0, viewport()->height());
    shadow.setColorAt(0, QColor(0, 0, 0, 0));
    shadow.setColorAt(1, QColor(0, 0, 0, 40));
    // A 6-pixel band fades from clear to alpha 40 at the viewport's bottom edge.
    over.fillRect(QRectF(0, viewport()->height() - 6, viewport()->width(), 6), shadow);
}
