/*
 * Builds one row of the search pane and keeps its search term in step with the field. Typed text
 * goes into the term and on to the controller, whose delayed search later asks the row to settle
 * its substitution check box. The check box's holder is made on the first reveal and sits behind
 * the field. Revealing or closing it changes the row height directly, or through the parent
 * SearchView's row animation, which also moves the split view's pane by the amount recorded in
 * m_paneGain. The term observer registered for the check box is removed when the term is replaced
 * and in the destructor.
 */
#include "SVSearchFieldView.h"

#include "Log.h"
#include "SVSearchField.h"
#include "SearchController.h"
#include "SearchSplitView.h"
#include "SearchView.h"

#include <QCheckBox>
#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace
{

// Pixel layout values. In a 300-wide row the field gets 300 − 16 − 48 = 236, and the add and
// remove buttons sit at x 248 and 270, all starting 5 down.
constexpr int kMargin = 8;
constexpr int kFieldTop = 5;
constexpr int kFieldHeight = 23;
constexpr int kButtonSize = 22;

} // namespace

// The row starts with a term whose text is a null string, so it contributes nothing to a search
// until text is typed or set.
SVSearchFieldView::SVSearchFieldView(SearchController* controller, QWidget* parent)
    : QWidget(parent)
    , m_searchController(controller)
    , m_searchField(new SVSearchField(this))
    , m_addButton(new QToolButton(this))
    , m_removeButton(new QToolButton(this))
    , m_menuTemplate(new QMenu(this))
    , m_searchTerm(SearchTerm::searchTermWithSearchString(QString(), true))
{
    setObjectName(QStringLiteral("searchFieldView"));
    resize(300, int(kHeight));
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setToolTip(tr("Add a search field"));
    m_addButton->setAutoRaise(true);
    m_removeButton->setText(QStringLiteral("\u2212"));
    m_removeButton->setToolTip(tr("Remove this search field"));
    m_removeButton->setAutoRaise(true);
    connect(m_addButton, &QToolButton::clicked, this, [this] {
        if (m_searchController)
            m_searchController->addSearchField();
    });
    // The button itself is passed as the sender. removeSearchField finds the row as that button's
    // parent widget, so the button has to stay a direct child of this row.
    connect(m_removeButton, &QToolButton::clicked, this, [this] {
        if (m_searchController)
            m_searchController->removeSearchField(m_removeButton);
    });
    buildSearchMenuTemplate();
    // Every change of the text is handed on; the controller waits for the typing to stop, and
    // only then does the check box follow (a word typed letter by letter passes through names
    // of ingredients and back).
    connect(m_searchField, &QLineEdit::textEdited, this, [this] { textTyped(); });
    // Return and a chosen recent search go through search(), which settles the check box at once
    // instead of waiting for the controller's delay.
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(m_searchField, &SVSearchField::recentSearchChosen, this, [this] { search(); });
    layoutChildren();
}

// The observer id is 0 while none is registered, so a row whose check box was never built removes
// nothing here.
SVSearchFieldView::~SVSearchFieldView()
{
    if (m_searchTerm && m_termObserver)
        m_searchTerm->removeObserver(m_termObserver);
}

// Each action carries its SVSearchField tag as data so the field can tell the items apart. The
// separator carries the recents-title tag too.
void SVSearchFieldView::buildSearchMenuTemplate()
{
    m_menuTemplate->setTitle(tr("Search Field PopUp Menu"));
    auto add = [this](const QString& title, int tag) {
        QAction* item = m_menuTemplate->addAction(title);
        item->setData(tag);
        item->setChecked(false);
    };
    add(tr("Recent Searches"), SVSearchField::RecentsTitleMenuItemTag);
    add(tr("Item"), SVSearchField::RecentsMenuItemTag);
    m_menuTemplate->addSeparator()->setData(int(SVSearchField::RecentsTitleMenuItemTag));
    add(tr("Clear Recent Searches"), SVSearchField::ClearRecentsMenuItemTag);
    add(tr("No Recent Searches"), SVSearchField::NoRecentsMenuItemTag);
    m_searchField->setSearchMenuTemplate(m_menuTemplate);
}

SearchView* SVSearchFieldView::searchView() const
{
    // Null when the row is not placed directly in a SearchView. Reveal and close then resize the
    // row themselves instead of animating it.
    return qobject_cast<SearchView*>(parentWidget());
}

// ---- the term ----

std::shared_ptr<SearchTerm> SVSearchFieldView::searchTerm() const
{
    // A row the stack does not show gives out a copy with empty text, so getSearchTerms skips it.
    // The row keeps its own term and text untouched.
    const SearchView* stack = searchView();
    if (!stack || !stack->isRowVisible(this)) {
        std::shared_ptr<SearchTerm> hidden = m_searchTerm->copy();
        hidden->setSearchString(QStringLiteral(""));
        return hidden;
    }
    return m_searchTerm;
}

void SVSearchFieldView::setSearchTerm(const std::shared_ptr<SearchTerm>& term)
{
    if (!term) {
        Log::log(QStringLiteral("Trying to set a non search term object as a search term."));
        return;
    }
    if (m_searchTerm && m_termObserver)
        m_searchTerm->removeObserver(m_termObserver);
    // The id is reset before the check box test. With no check box yet there is nothing to
    // observe, and buildSubstitutionSubview registers on whatever term is held when it runs.
    m_termObserver = 0;
    m_searchTerm = term;
    if (m_substitutionCheckBox) {
        // Setting the box fires toggled, but its handler sees that the term already holds this
        // value and returns without starting a search.
        m_substitutionCheckBox->setChecked(term->searchSubstitutions());
        m_termObserver = term->addObserver([this](const QString& key) {
            if (key == QLatin1String("searchSubstitutions") && m_substitutionCheckBox)
                m_substitutionCheckBox->setChecked(m_searchTerm->searchSubstitutions());
        });
    }
    // A null text leaves the field as it is, while an empty but non-null text clears it.
    if (!term->searchString().isNull())
        m_searchField->setText(term->searchString());
}

void SVSearchFieldView::clearSearchField()
{
    // setText does not emit textEdited, so clearing starts no search. The term's text becomes null
    // rather than empty.
    m_searchField->setText(QStringLiteral(""));
    m_searchTerm->setSearchString(QString());
}

void SVSearchFieldView::search()
{
    m_currentSearchString = m_searchField->text();
    m_searchTerm->setSearchString(m_currentSearchString);
    updateSubstitutionCheckbox();
    if (m_searchController)
        m_searchController->search(this);
}

void SVSearchFieldView::textTyped()
{
    m_currentSearchString = m_searchField->text();
    m_searchTerm->setSearchString(m_currentSearchString);
    // With no controller, nothing would settle the check box later, so it is settled here at once.
    if (!m_searchController) {
        updateSubstitutionCheckbox();
        return;
    }
    m_searchController->search(this);
}

void SVSearchFieldView::updateSubstitutionCheckbox()
{
    if (m_searchTerm->hasIngredientNameInSearchString())
        revealSubstitutionCheckbox();
    else
        closeSubstitutionCheckbox();
}

// ---- the check box ----

double SVSearchFieldView::revealGrowth(double rowHeight)
{
    // For a row height of 33: ceil(38 − 16.5) = 22. The holder's bottom then lands at 33 + 22 =
    // 55.
    return std::ceil(kHolderHeight - rowHeight / 2.0);
}

void SVSearchFieldView::buildSubstitutionSubview()
{
    m_substitutionSubview = new QFrame(this);
    m_substitutionSubview->setObjectName(QStringLiteral("substitutionSubview"));
    m_substitutionSubview->setFrameShape(QFrame::NoFrame);
    m_substitutionCheckBox = new QCheckBox(tr("Search Substitutions"), m_substitutionSubview);
    // A new box starts checked, and the term is made to agree, whatever the term held before.
    m_substitutionCheckBox->setChecked(true);
    m_searchTerm->setSearchSubstitutions(m_substitutionCheckBox->isChecked());
    connect(m_substitutionCheckBox, &QCheckBox::toggled, this, [this](bool checked) {
        // Breaks the loop with the term observer and setSearchTerm. A box set to match the term
        // searches nothing; only a toggle that differs from the term starts a search.
        if (m_searchTerm->searchSubstitutions() == checked)
            return;
        m_searchTerm->setSearchSubstitutions(checked);
        search();
    });
    m_termObserver = m_searchTerm->addObserver([this](const QString& key) {
        if (key == QLatin1String("searchSubstitutions") && m_substitutionCheckBox)
            m_substitutionCheckBox->setChecked(m_searchTerm->searchSubstitutions());
    });
    // Behind the field: the holder reaches up under it.
    m_substitutionSubview->lower();
}

void SVSearchFieldView::revealSubstitutionCheckbox()
{
    if (m_substitutionCheckBoxRevealed)
        return;
    if (!m_substitutionSubview)
        buildSubstitutionSubview();
    m_substitutionSubview->show();
    m_substitutionCheckBoxRevealed = true;
    const double growth = revealGrowth(kHeight);
    SearchView* stack = searchView();
    // The gain is capped by the room left to the split view. For example, a maximum of 120 with
    // the top at 110 gives 10 of the 22; at the limit it gives 0.
    SearchSplitView* split = m_searchController ? m_searchController->splitView() : nullptr;
    // The stack's pane grows with the row as far as the split view allows.
    m_paneGain = split ? std::clamp(split->maximumTopHeight() - split->topHeight(), 0.0, growth) : 0.0;
    layoutChildren();
    if (!stack) {
        setRowHeight(kHeight + growth);
        resize(width(), int(kHeight + growth));
        return;
    }
    stack->animateRow(this, kHeight + growth, m_paneGain, kRevealDuration);
}

void SVSearchFieldView::closeSubstitutionCheckbox()
{
    if (!m_substitutionCheckBoxRevealed)
        return;
    m_substitutionCheckBoxRevealed = false;
    SearchView* stack = searchView();
    // The gain is given back with a minus sign, so the pane shrinks by exactly what the reveal
    // added.
    const double gain = std::exchange(m_paneGain, 0.0);
    QPointer<SVSearchFieldView> self = this;
    // The holder is hidden after the animation only if the row still exists and was not revealed
    // again in the meantime.
    auto hide = [self] {
        if (self && !self->m_substitutionCheckBoxRevealed && self->m_substitutionSubview)
            self->m_substitutionSubview->hide();
    };
    if (!stack) {
        setRowHeight(kHeight);
        resize(width(), int(kHeight));
        hide();
        return;
    }
    stack->animateRow(this, kHeight, -gain, kCloseDuration, hide);
}

void SVSearchFieldView::closeSubstitutionCheckboxWithoutAnimation()
{
    // Reaches the same end state as closeSubstitutionCheckbox, but at once. The recorded gain is
    // dropped without being handed back through animateRow, and the stack lays its rows out again.
    if (!m_substitutionCheckBoxRevealed)
        return;
    m_substitutionCheckBoxRevealed = false;
    m_paneGain = 0.0;
    if (m_substitutionSubview)
        m_substitutionSubview->hide();
    setRowHeight(kHeight);
    resize(width(), int(kHeight));
    if (SearchView* stack = searchView())
        stack->layoutRows();
}

// ---- drawing and layout ----

void SVSearchFieldView::setButtonsEnabled(bool canAdd, bool canRemove)
{
    m_addButton->setEnabled(canAdd);
    m_removeButton->setEnabled(canRemove);
}

void SVSearchFieldView::layoutChildren()
{
    const int w = width();
    // Two buttons plus a 4-pixel gap between the field and the first button: 2 × 22 + 4 = 48.
    const int buttons = 2 * kButtonSize + 4;
    // The field never gets narrower than 40, even when the buttons then run past the right margin.
    const int fieldWidth = std::max(40, w - 2 * kMargin - buttons);
    m_searchField->setGeometry(kMargin, kFieldTop, fieldWidth, kFieldHeight);
    m_addButton->setGeometry(kMargin + fieldWidth + 4, kFieldTop, kButtonSize, kButtonSize);
    m_removeButton->setGeometry(kMargin + fieldWidth + 4 + kButtonSize, kFieldTop, kButtonSize, kButtonSize);
    if (m_substitutionSubview) {
        // Under the field, 9 points in from its left edge, reaching up behind it.
        const double end = kHeight + revealGrowth(kHeight);
        const int top = int(end - kHolderHeight);
        const int left = kMargin + int(kHolderLeftInset);
        m_substitutionSubview->setGeometry(left, top, std::max(0, w - left - kMargin), int(kHolderHeight));
        m_substitutionCheckBox->setGeometry(int(kCheckBoxLeftInset), int(kHolderHeight - kCheckBoxHeight - 3),
            std::max(0, w - left - kMargin - 10), int(kCheckBoxHeight));
    }
}

void SVSearchFieldView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Children are placed by hand, so every resize, including those from row animations, lays them
    // out again.
    layoutChildren();
}

void SVSearchFieldView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QColor(Qt::darkGray));
    // The half-pixel offset puts the 1-pixel separator line exactly on the row's bottom pixel row.
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}
