/*
 * Runs a four-page preferences window (General, White List, Duplicate Files, Similar Images) over
 * one shared settings object, preferenceInfo_. Choosing a tab runs that page's loader, which
 * rereads the settings and fills the controls while loading_ is set, so handlers guarded by it
 * store nothing. Control actions write values through store(), which marks unsaved_, and save()
 * writes the file on a worker; saveFinished() then keeps saveFailed_, which protects the unsaved
 * values from the next reread. Any left click, a tab switch by keyboard and closing the window all
 * run the same sequence inside a PreferenceActionScope: the two size saves, then saveIfChanged().
 * isClose_ tells closing apart, so size-rule sheets are dropped and notices go to the main window.
 */
#include "PreferenceViewController.h"

#include "ui_PreferenceViewController.h"

#include "PreferenceViewControllerPrivate.h"
#include "WhiteListDetailControllerView.h"
#include "WhiteListTypeControllerView.h"
#include "ZWEventMonitor.h"

#include "Foundation/Bundle.h"
#include "Main/Utilities.h"
#include "Model/PerferenceInfo.h"
#include "QVLibrary/RYSelectView.h"
#include "QVLibrary/RYTAppearanceFollower.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTCheckBox.h"
#include "QVLibrary/RYTDarkMode.h"
#include "QVLibrary/RYTImage.h"
#include "QVLibrary/RYTView.h"
#include "Window/ModalOverlay.h"
#include "Window/SheetWindowController.h"

#include <cstdio>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QShortcut>
#include <QScopedValueRollback>
#include <QSignalBlocker>

namespace PreferenceLook {

// Fill of a selected tab: a fixed colour for the dark appearance and another for the light one.
QColor gridColor()
{
    return RYTDarkMode::isDarkMode() ? QColor(0x3A, 0x3E, 0x45) : QColor(0xE4, 0xE7, 0xEB);
}

// A fixed colour pair chosen the same way as gridColor().
QColor secondarySelectedControlColor()
{
    return RYTDarkMode::isDarkMode() ? QColor(0x5C, 0x61, 0x68) : QColor(0xB9, 0xBE, 0xC5);
}

// Labels draw with WindowText and line edits with Text, so both roles get the colour. A null
// widget or an invalid colour, such as one whose asset name was not found, leaves the palette
// untouched.
void setTextColor(QWidget* widget, const QColor& color)
{
    if (!widget || !color.isValid()) {
        return;
    }
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// Styles a size field from the appearance's colour assets. The focus rule trades 1px of padding
// for the extra 1px of border: 1 + 6 and 2 + 5 both come to 7px, so the text does not shift when
// focus arrives.
void styleField(QWidget* field, const QColor& text)
{
    const QColor fill = RYTDarkMode::colorNamed(QStringLiteral("ButtonNormalUncertainColor"));
    const QColor border = RYTDarkMode::colorNamed(QStringLiteral("ButtonborderColor"));
    const QColor selection = RYTDarkMode::colorNamed(QStringLiteral("PreferenceSelectedColor"));
    // In focus the border is the ring the other controls draw, its text
    // where it was.
    const QColor ring = RYTButton::normalColor();
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                        "border-radius: 4px; padding: 0px 6px; selection-background-color: %4; "
                                        "selection-color: #FFFFFF; }"
                                        "QLineEdit:focus { border: 2px solid %5; padding: 0px 5px; }")
                             .arg(fill.name(), text.name(), border.name(), selection.name(), ring.name()));
    setTextColor(field, text);
}

void setPopupIcon(PopUpButton* popup, const QString& imageName)
{
    popup->iconView()->setImageNamed(imageName);
}

void setPopupTitleColor(PopUpButton* popup, const QColor& color)
{
    popup->selectedTitle()->setTextColor(color);
}

}  // namespace PreferenceLook

using namespace PreferenceLook;

namespace {

// Order matters: KB, MB, GB are items 0 to 2 of every unit pop-up and correspond to codes 1 to 3
// in unitCode().
const QStringList& unitTitles()
{
    static const QStringList titles{QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB")};
    return titles;
}

// The pixmap is rendered at the label's current size and device pixel ratio, so a label resized
// later keeps the old raster until setIcon is called again. The name is also recorded on the label
// as the "imageName" property.
void setIcon(QLabel* label, const QString& name)
{
    label->setPixmap(RYTImage::named(name).pixmap(label->size(), label->devicePixelRatioF()));
    label->setProperty("imageName", name);
}

}  // namespace

PreferenceViewController::PreferenceViewController(QWidget* parent)
    : ViewController(parent)
    , ui_(std::make_unique<Ui::PreferenceViewController>())
{
    // The widgets must exist before viewDidLoad(), which reads ui_ throughout.
    ui_->setupUi(this);
    viewDidLoad();
}

PreferenceViewController::~PreferenceViewController()
{
    // Stops the click monitor explicitly while the controller, which its callback captures, is
    // still whole.
    if (monitor_) {
        monitor_->stop();
    }
}

// Maps a unit title to its code. Anything other than "KB" or "MB" counts as GB, so an unknown
// title gives 3 and never fails.
int PreferenceViewController::unitCode(const QString& unit)
{
    if (unit == QLatin1String("KB")) {
        return 1;
    }
    if (unit == QLatin1String("MB")) {
        return 2;
    }
    return 3;
}

// Parses a whole size field strictly: an optional sign followed by ASCII digits only. Every other
// input gives 0: empty text, a sign alone, "1.5", " 12" or "12KB". For example "+12" gives 12 and
// "-3" gives -3.
qint64 PreferenceViewController::sizeNumber(const QString& text)
{
    if (text.isEmpty()) {
        return 0;
    }
    int start = (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-')) ? 1 : 0;
    if (start == text.size()) {
        return 0;
    }
    for (int i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9')) {
            return 0;
        }
    }
    bool ok = false;
    // The digit check cannot catch overflow. Twenty nines exceed qint64, so ok comes back false
    // and the result is 0.
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

std::shared_ptr<PerferenceInfo> PreferenceViewController::preferenceInfo()
{
    // Created on first use, so callers never see null, even before any page has loaded.
    if (!preferenceInfo_) {
        preferenceInfo_ = std::make_shared<PerferenceInfo>();
    }
    return preferenceInfo_;
}

void PreferenceViewController::reloadSettings()
{
    // A successful last save clears unsaved_. After a failed one the flag is kept, so the
    // carried-over values still count as changed.
    preferenceInfo_ = freshSettings();
    if (!saveFailed_) {
        unsaved_ = false;
    }
}

std::shared_ptr<PerferenceInfo> PreferenceViewController::freshSettings()
{
    // After a failed save the settings in hand hold what the file could not
    // take; reading the file again would drop those changes.
    if (saveFailed_ && preferenceInfo_) {
        // A new object built from the dictionary in hand, so the failed values survive the reload.
        return std::make_shared<PerferenceInfo>(preferenceInfo_->dataDict());
    }
    return std::make_shared<PerferenceInfo>();
}

WhiteListTypeControllerView* PreferenceViewController::whiteListFileTypeView()
{
    // Built on first use inside its box and hidden. The tab order is set only once the path list
    // exists as well.
    if (!whiteListFileTypeView_) {
        whiteListFileTypeView_ = new WhiteListTypeControllerView(ui_->whiteFileTypeBox);
        whiteListFileTypeView_->hide();
        orderWhiteListControls();
    }
    return whiteListFileTypeView_;
}

WhiteListDetailControllerView* PreferenceViewController::whiteListDetailView()
{
    if (!whiteListDetailView_) {
        whiteListDetailView_ = new WhiteListDetailControllerView(ui_->whiteListBox);
        whiteListDetailView_->hide();
        orderWhiteListControls();
    }
    return whiteListDetailView_;
}

void PreferenceViewController::orderWhiteListControls()
{
    // The lists come after the page's buttons were made; Tab meets them in
    // the order they are seen: categories, paths, then add and delete.
    if (!whiteListFileTypeView_ || !whiteListDetailView_) {
        return;
    }
    QWidget::setTabOrder(whiteListFileTypeView_->listView(), whiteListDetailView_->listView());
    QWidget::setTabOrder(whiteListDetailView_->listView(), ui_->addFileButton);
    QWidget::setTabOrder(ui_->addFileButton, ui_->deleteFileButton);
}

QString PreferenceViewController::pageTitle() const
{
    // Each page loader sets this label, so it names the page last loaded.
    return ui_->windowTitle->text();
}

// ---- set-up ------------------------------------------------------------------

void PreferenceViewController::colourSurfaces()
{
    // Repaints every static surface from the current appearance's assets. viewDidLoad() calls it
    // first, and followAppearance() calls it again on each change.
    ui_->topSelectView->setBackgroundColor(assetColor(QStringLiteral("PreferenceViewTopBGColor")));
    for (RYTView* page : {ui_->genaralView, ui_->whiteListView, ui_->repeatFileView, ui_->similarImageView}) {
        page->setBackgroundColor(assetColor(QStringLiteral("PreferenceViewBGColor")));
    }
    ui_->shadowView->setBackgroundColor(assetColor(QStringLiteral("PreferenceShadowColor")));
    setTextColor(ui_->windowTitle, assetColor(QStringLiteral("TitleLabelColor")));
}

void PreferenceViewController::colourTabs()
{
    // Each tab is paired with its title, so a recolour keeps the chosen tab's title in the
    // selected colour.
    const std::pair<RYSelectView*, QLabel*> tabs[] = {{ui_->generalSelectView, ui_->generalTitle},
                                                      {ui_->whiteListSelectView, ui_->whiteListTitle},
                                                      {ui_->repeatFileSelectView, ui_->repeatFileTitle},
                                                      {ui_->similarImageSelectView, ui_->similarImageTitle}};
    for (const auto& [tab, title] : tabs) {
        tab->setSelectedColor(gridColor());
        setTextColor(title, assetColor(tab->selected() ? QStringLiteral("PreferenceSelectedColor")
                                                       : QStringLiteral("PreferenceDefaultColor")));
    }
}

void PreferenceViewController::colourPageTexts()
{
    const QColor text = assetColor(QStringLiteral("PreferenceDefaultColor"));
    // The same default text colour for every page's labels, so an appearance change reaches the
    // pages that are not shown.
    for (QLabel* label :
         {ui_->maxFileSizeLabel, ui_->minFileSizeLabel, ui_->hiddenFileLabel, ui_->zeroByteFileLabel,
          ui_->fileSizeLabel, ui_->ignoreScanLabel, ui_->similarImageMaxFileSizeLabel,
          ui_->similarImageMinFileSizeLabel, ui_->similarImageFileSizeLabel, ui_->repeatFileLabel, ui_->videoLabel,
          ui_->audioLabel, ui_->photoLabel, ui_->fileLabel, ui_->otherLabel, ui_->silmiarImageSliderLabel,
          ui_->silmiarImageSliderValueLabel, ui_->whiteListTipLabel}) {
        setTextColor(label, text);
    }
    for (RYTButton* step : {ui_->sliderReduceBtn, ui_->sliderAddBtn}) {
        // The same colour for all four button states, so the step marks never change on hover or
        // press.
        step->setTitleColor(text, text, text, text);
    }
}

void PreferenceViewController::followAppearance()
{
    // Reapplies every colour after an appearance change. colourSizeBlocks() covers the size
    // fields.
    colourSurfaces();
    colourTabs();
    colourPageTexts();
    colourSizeBlocks();
    for (QWidget* box : {ui_->whiteFileTypeBox, ui_->whiteListBox}) {
        // Both list boxes are handled as RYTView for their border colour.
        static_cast<RYTView*>(box)->setBorderColor(assetColor(QStringLiteral("PreferenceBoderColor")));
    }
}

bool PreferenceViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Only the four tab views have this filter installed. Any other object, and any other key,
    // goes to the base class.
    if (event->type() == QEvent::KeyPress && tabViews().contains(qobject_cast<RYSelectView*>(watched))) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is masked out, so keypad arrows work too, while Shift, Ctrl or Alt
        // with an arrow is left alone. The step does not wrap: Left on the first tab gives -1 and
        // does nothing.
        if (!(key->modifiers() & ~Qt::KeypadModifier) && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            chooseTabByKey(key->key() == Qt::Key_Left ? -1 : 1, false);
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

void PreferenceViewController::viewDidLoad()
{
    // The surfaces are coloured before any page content is loaded.
    colourSurfaces();

    for (PopUpButton* popup : {ui_->maxByteTypeBox, ui_->minByteTypeBox, ui_->similarImageMaxByteTypeBox,
                               ui_->similarImageMinByteTypeBox}) {
        // Each of the four unit pop-ups gets the same three items, in the index order that
        // unitCode() expects.
        popup->addItems(unitTitles());
    }
    // Seeds the file-type count from the settings, so the "at least one type" rule holds before
    // the Duplicate Files page is ever opened.
    recountFileTypes();

    // The monitor routes the window's events to clickHandler(). It starts in viewWillAppear().
    monitor_ = std::make_unique<ZWEventMonitor>(ZWEventMonitorTypeLocal, 2, [this](QWidget* target, QEvent* event) {
        clickHandler(target, event);
    });
    connectActions();
    setTopView();
    setUpKeyboard();

    // The General tab is drawn as chosen directly here, because setting selected from code runs no
    // callback.
    ui_->generalSelectView->setBackgroundColor(Qt::transparent);
    ui_->generalSelectView->setSelectedColor(gridColor());
    ui_->generalSelectView->setSelected(true);
    setTextColor(ui_->generalTitle, assetColor(QStringLiteral("PreferenceSelectedColor")));
    ui_->mainBox->setCurrentWidget(ui_->genaralView);
    // Setting `selected` from code runs no callback, so the General page is
    // loaded here, before the user can click anywhere.
    chooseTab(ui_->generalSelectView);
    // From here on each appearance change repaints through followAppearance().
    RYTAppearanceFollower::follow(this, [this] { followAppearance(); });
}

void PreferenceViewController::connectActions()
{
    connect(ui_->maxSelectBox, &RYTCheckBox::clicked, this, &PreferenceViewController::maxSelectAction);
    connect(ui_->minSelectBox, &RYTCheckBox::clicked, this, &PreferenceViewController::minSelectAction);
    connect(ui_->similarImageMaxSelectBox, &RYTCheckBox::clicked, this,
            &PreferenceViewController::similarImageMaxSelectAction);
    connect(ui_->similarImageMinSelectBox, &RYTCheckBox::clicked, this,
            &PreferenceViewController::similarImageMinSelectAction);
    connect(ui_->hiddenFile, &RYTCheckBox::clicked, this, &PreferenceViewController::hiddenFileAction);
    connect(ui_->zeroByteFile, &RYTCheckBox::clicked, this, &PreferenceViewController::zeroByteFileAction);
    connect(ui_->video, &RYTCheckBox::clicked, this, &PreferenceViewController::videoAction);
    connect(ui_->voice, &RYTCheckBox::clicked, this, &PreferenceViewController::audioAction);
    connect(ui_->photo, &RYTCheckBox::clicked, this, &PreferenceViewController::photoAction);
    connect(ui_->file, &RYTCheckBox::clicked, this, &PreferenceViewController::fileAction);
    connect(ui_->other, &RYTCheckBox::clicked, this, &PreferenceViewController::otherAction);
    connect(ui_->addFileButton, &RYTButton::clicked, this, &PreferenceViewController::addWhiteListPathAction);
    connect(ui_->deleteFileButton, &RYTButton::clicked, this, &PreferenceViewController::deleteWhiteListPathAction);
    connect(ui_->sliderReduceBtn, &RYTButton::clicked, this, &PreferenceViewController::sliderReduceBtnAction);
    connect(ui_->sliderAddBtn, &RYTButton::clicked, this, &PreferenceViewController::sliderAddBtnAction);

    // All four size fields, General and Similar Images, share the end-of-edit handler. The
    // text-edit handler also learns which field changed.
    for (QLineEdit* field : {ui_->maxFileSize, ui_->minFileSize, ui_->similarImageMaxFileSize,
                             ui_->similarImageMinFileSize}) {
        connect(field, &QLineEdit::editingFinished, this, &PreferenceViewController::controlTextDidEndEditing);
        connect(field, &QLineEdit::textEdited, this,
                [this, field](const QString& text) { sizeTextEdited(field, text); });
        // Caps what can be typed. A long digit string still parses to 0 in sizeNumber() through
        // overflow.
        field->setMaxLength(64);
    }

    // A value shown is a value stored: a drag is stored when the knob is let
    // go, a keyboard step or a wheel turn at once.
    ui_->slider->setTracking(true);
    // Keyboard steps, wheel turns and stepThreshold() arrive here with the knob not held down, so
    // they are stored at once. During a drag isSliderDown() is true, so only the release below
    // stores the value.
    connect(ui_->slider, &QSlider::valueChanged, this, [this] {
        if (!loading_ && !ui_->slider->isSliderDown()) {
            sliderClick();
        }
    });
    connect(ui_->slider, &QSlider::sliderReleased, this, [this] {
        if (!loading_) {
            sliderClick();
        }
    });

    // The step buttons take the default text colour for every state, and a pointing cursor marks
    // them as clickable.
    for (RYTButton* step : {ui_->sliderReduceBtn, ui_->sliderAddBtn}) {
        const QColor mark = assetColor(QStringLiteral("PreferenceDefaultColor"));
        step->setTitleColor(mark, mark, mark, mark);
        step->setCornerRadius(4);
        step->setCursor(Qt::PointingHandCursor);
    }
    // A typographic minus, chosen to match the width of the plus on the other button.
    ui_->sliderReduceBtn->setTitle(QStringLiteral("\u2212"));
    ui_->sliderAddBtn->setTitle(QStringLiteral("+"));
}

void PreferenceViewController::viewWillAppear()
{
    // Opening the window is no close: a sheet may show again.
    isClose_ = 0;
    if (monitor_) {
        // The monitor runs only while the window is shown.
        monitor_->start();
    }
}

void PreferenceViewController::viewWillDisappear()
{
    // Set before the saves, so a size-rule request made during them is dropped and any
    // save-failure notice goes to the main window.
    isClose_ = 1;
    {
        // The braces end the scope before the monitor stops and any sheet is ended.
        const PreferenceActionScope scope = beginAction();
        oldSaveFileSize();
        similarImageSaveFileSize();
        saveIfChanged();
    }
    // A window that is not shown watches no clicks: it would otherwise save
    // its old settings over later changes.
    if (monitor_) {
        monitor_->stop();
    }
    // A sheet of this window goes with it rather than wait for its return.
    SheetWindowController* sheet = SheetWindowController::globalSheetController();
    // Ends the global sheet only when its window belongs to this window's top-level window. A
    // sheet over another window is left showing.
    if (sheet && sheet->isShowing() && sheet->window() && sheet->window()->window() == window()) {
        SheetWindowController::endSheet();
    }
}

// ---- tabs --------------------------------------------------------------------

void PreferenceViewController::setTopView()
{
    // Static titles and icons for the tab strip. The icon names are asset names and are used
    // exactly as they stand.
    ui_->generalTitle->setText(localized("General"));
    ui_->whiteListTitle->setText(localized("White List"));
    ui_->repeatFileTitle->setText(localized("Duplicate Files"));
    ui_->similarImageTitle->setText(localized("Similar Images"));
    setIcon(ui_->generalImageName, QStringLiteral("general"));
    setIcon(ui_->whiteListImageName, QStringLiteral("whiteList"));
    setIcon(ui_->repeatFileImageName, QStringLiteral("repeatFlie"));
    setIcon(ui_->similarImageImageName, QStringLiteral("similarImage"));
    for (RYSelectView* tab : {ui_->generalSelectView, ui_->whiteListSelectView, ui_->repeatFileSelectView,
                              ui_->similarImageSelectView}) {
        tab->setBackgroundColor(Qt::transparent);
        tab->setCornerRadius(QSizeF(6, 6));
        tab->setSelectedColor(gridColor());
        // Only a change to selected runs a page loader. Deselecting runs nothing, because
        // chooseTab() updates every tab itself.
        tab->viewDidSelected = [this](RYSelectView* view, bool selected) {
            if (selected) {
                chooseTab(view);
            }
        };
    }
}

QList<RYSelectView*> PreferenceViewController::tabViews() const
{
    // This order is the order used by the arrow keys, the shortcuts and chooseTabByKey().
    return {ui_->generalSelectView, ui_->whiteListSelectView, ui_->repeatFileSelectView,
            ui_->similarImageSelectView};
}

void PreferenceViewController::setUpKeyboard()
{
    // The strip is one stop of Tab, the chosen tab (chooseTab() moves it);
    // the arrows choose the tab beside it, as on a tab bar.
    for (RYSelectView* tab : tabViews()) {
        tab->installEventFilter(this);
    }
    // Wherever the focus is in the window, also on a control that takes
    // these keys itself (the slider pages on Ctrl+PgDn).
    const struct {
        QKeyCombination key;
        int step;
    } switches[] = {
        {Qt::CTRL | Qt::Key_Tab, 1},
        {Qt::CTRL | Qt::Key_PageDown, 1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1},
        {Qt::CTRL | Qt::Key_PageUp, -1},
    };
    for (const auto& entry : switches) {
        // WidgetWithChildrenShortcut makes the shortcut fire while focus is anywhere inside this
        // controller.
        auto* shortcut = new QShortcut(QKeySequence(entry.key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        const int step = entry.step;
        // The step is captured by value for each shortcut. Shortcuts wrap around the strip, unlike
        // the arrow keys.
        connect(shortcut, &QShortcut::activated, this, [this, step] { chooseTabByKey(step, true); });
    }
}

void PreferenceViewController::chooseTabByKey(int step, bool wrap)
{
    // The loop takes the last selected tab. If none is selected, it falls back to the first tab.
    const QList<RYSelectView*> tabs = tabViews();
    int chosen = 0;
    for (int i = 0; i < tabs.size(); ++i) {
        if (tabs.at(i)->selected()) {
            chosen = i;
        }
    }
    int next = chosen + step;
    if (wrap) {
        // The extra + size undoes C++'s negative remainder. With 4 tabs, chosen 0 and step -1
        // gives (-1 % 4 + 4) % 4 = 3, and chosen 3 and step 1 gives 0.
        next = (next % int(tabs.size()) + int(tabs.size())) % int(tabs.size());
    }
    // Without wrap, a step past either end does nothing, and so does a step that lands on the
    // current tab.
    if (next < 0 || next >= tabs.size() || next == chosen) {
        return;
    }
    // As a click on it: the click monitor's saves first (a change stored but
    // not yet saved would be lost to the page loader's fresh read), then the
    // tab.
    RYSelectView* tab = tabs.at(next);
    {
        const PreferenceActionScope scope = beginAction();
        oldSaveFileSize();
        similarImageSaveFileSize();
        saveIfChanged();
    }
    // Read before the click, which swaps the page under the focused widget.
    QWidget* focused = QApplication::focusWidget();
    const bool focusInPage = focused && ui_->mainBox->isAncestorOf(focused);
    tab->click();
    // From a control of the old page the focus goes to the new page's
    // first, not to whichever lies next to the old one in the chain.
    QWidget* page = ui_->mainBox->currentWidget();
    // Walks the focus chain once around, starting at the tab and stopping when it returns to it.
    // It takes the first visible, enabled widget of the new page that accepts Tab focus. Focus
    // outside the page, for example on the tab itself, stays where it is.
    for (QWidget* w = tab->nextInFocusChain(); focusInPage && w && w != tab; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

void PreferenceViewController::chooseTab(RYSelectView* chosen)
{
    struct Tab {
        RYSelectView* view;
        QLabel* title;
        QLabel* icon;
        const char* chosenIcon;
        const char* plainIcon;
        QWidget* page;
    };
    // For each tab: its selectable view, title, icon label, chosen and plain icon names, and page.
    const Tab tabs[] = {
        {ui_->generalSelectView, ui_->generalTitle, ui_->generalImageName, "general_1", "general", ui_->genaralView},
        {ui_->whiteListSelectView, ui_->whiteListTitle, ui_->whiteListImageName, "whiteList_1", "whiteList",
         ui_->whiteListView},
        {ui_->repeatFileSelectView, ui_->repeatFileTitle, ui_->repeatFileImageName, "repeatFile_1", "repeatFlie",
         ui_->repeatFileView},
        {ui_->similarImageSelectView, ui_->similarImageTitle, ui_->similarImageImageName, "similarImage_1",
         "similarImage", ui_->similarImageView},
    };
    // A tab that had the focus hands it to the one chosen now.
    const QList<RYSelectView*> views = tabViews();
    RYSelectView::makeTabStop(chosen, QList<QWidget*>(views.cbegin(), views.cend()));
    for (const Tab& tab : tabs) {
        const bool isChosen = tab.view == chosen;
        // The chosen tab cannot be selected again, so clicking it does not reload its page.
        tab.view->setCanSelected(!isChosen);
        tab.view->setSelected(isChosen);
        setTextColor(tab.title, assetColor(isChosen ? QStringLiteral("PreferenceSelectedColor")
                                                    : QStringLiteral("PreferenceDefaultColor")));
        setIcon(tab.icon, QString::fromLatin1(isChosen ? tab.chosenIcon : tab.plainIcon));
        if (isChosen) {
            // Exactly one page becomes current, the page of the tab passed in.
            ui_->mainBox->setCurrentWidget(tab.page);
        }
    }
    // Each page has its own loader. The White List loader builds its list views lazily.
    if (chosen == ui_->generalSelectView) {
        generalViewInit();
    } else if (chosen == ui_->whiteListSelectView) {
        whiteListViewInit();
    } else if (chosen == ui_->repeatFileSelectView) {
        setRepeatFileState();
    } else if (chosen == ui_->similarImageSelectView) {
        // The slider is set up before the page's size fields are loaded.
        setUpSlider();
        similarImageGeneralViewInit();
    }
}

// ---- General and Similar Images pages ---------------------------------------

void PreferenceViewController::generalViewInit()
{
    // loading_ stays true until this function returns, then takes back its earlier value, so
    // handlers set off by filling the controls store nothing.
    const QScopedValueRollback<bool> loading(loading_, true);
    ui_->windowTitle->setText(localized("General"));
    // The settings are reread from the file on each visit, unless a save failed (see
    // freshSettings()).
    reloadSettings();
    ui_->fileSizeLabel->setText(localized("File size"));
    ui_->maxFileSizeLabel->setText(localized("Max"));
    ui_->minFileSizeLabel->setText(localized("Min"));
    ui_->ignoreScanLabel->setText(localized("Ignore scan"));
    ui_->hiddenFileLabel->setText(localized("Hidden files"));
    ui_->zeroByteFileLabel->setText(localized("Zero-byte files"));
    const QColor text = assetColor(QStringLiteral("PreferenceDefaultColor"));
    for (QLabel* label : {ui_->maxFileSizeLabel, ui_->minFileSizeLabel, ui_->hiddenFileLabel,
                          ui_->zeroByteFileLabel, ui_->fileSizeLabel, ui_->ignoreScanLabel}) {
        setTextColor(label, text);
    }
    // false selects the General size fields. The Similar Images page passes true.
    loadSizeBlock(false);
    ui_->hiddenFile->setState(preferenceInfo()->omitHiddenFile() ? RYTCheckBox::stateOn : RYTCheckBox::stateOff);
    ui_->zeroByteFile->setState(preferenceInfo()->omitZeroByteFile() ? RYTCheckBox::stateOn
                                                                      : RYTCheckBox::stateOff);
}

void PreferenceViewController::similarImageGeneralViewInit()
{
    // Unlike the other loaders, this one does not call reloadSettings(). It shows the settings
    // already in hand.
    const QScopedValueRollback<bool> loading(loading_, true);
    ui_->windowTitle->setText(localized("Similar Images"));
    ui_->similarImageMaxFileSizeLabel->setText(localized("Max"));
    ui_->similarImageMinFileSizeLabel->setText(localized("Min"));
    ui_->similarImageFileSizeLabel->setText(localized("File size"));
    const QColor text = assetColor(QStringLiteral("PreferenceDefaultColor"));
    for (QLabel* label : {ui_->similarImageMaxFileSizeLabel, ui_->similarImageMinFileSizeLabel,
                          ui_->similarImageFileSizeLabel}) {
        setTextColor(label, text);
    }
    loadSizeBlock(true);
}

// ---- Duplicate Files page -----------------------------------------------------

void PreferenceViewController::recountFileTypes()
{
    // Counts the duplicate types switched on, from 0 to 5, from the current settings.
    // fileTypeAction() keeps the count in step with each click.
    const auto settings = preferenceInfo();
    selectCount_ = int(settings->omitVideo()) + int(settings->omitAudio()) + int(settings->omitPicture()) +
                   int(settings->omitDocument()) + int(settings->omitOther());
}

void PreferenceViewController::setRepeatFileState()
{
    const QScopedValueRollback<bool> loading(loading_, true);
    ui_->windowTitle->setText(localized("Duplicate Files"));
    reloadSettings();
    const QColor text = assetColor(QStringLiteral("PreferenceDefaultColor"));
    setTextColor(ui_->repeatFileLabel, text);
    ui_->repeatFileLabel->setText(localized("Duplicate File Types"));
    const auto settings = preferenceInfo();
    const struct {
        QLabel* label;
        const char* caption;
        RYTCheckBox* box;
        bool on;
    } rows[] = {
        {ui_->videoLabel, "Video", ui_->video, settings->omitVideo()},
        {ui_->audioLabel, "Audio", ui_->voice, settings->omitAudio()},
        {ui_->photoLabel, "Image", ui_->photo, settings->omitPicture()},
        {ui_->fileLabel, "Document", ui_->file, settings->omitDocument()},
        {ui_->otherLabel, "Others", ui_->other, settings->omitOther()},
    };
    // Each row is given its caption, its colour and the box state read from the file.
    for (const auto& row : rows) {
        row.label->setText(localized(row.caption));
        setTextColor(row.label, text);
        row.box->setState(row.on ? RYTCheckBox::stateOn : RYTCheckBox::stateOff);
    }
    // The "at least one" rule judges what the boxes show, so the count is
    // taken again from the file just read.
    recountFileTypes();
}

void PreferenceViewController::fileTypeAction(RYTCheckBox* box, const QString& key)
{
    // The scope runs until return, so a size sheet pending from this action shows after it.
    const PreferenceActionScope scope = beginAction();
    // The box already shows its new state when the click arrives, so stateOn means the user has
    // just turned it on.
    if (box->state() == RYTCheckBox::stateOn) {
        store(key, true);
        ++selectCount_;
        save();
        return;
    }
    --selectCount_;
    // Refuses to turn off the last type. With only Video on, the count is 1; unchecking it gives
    // 0, so the sheet shows, the box is switched back on, true is stored again, and the count
    // returns to 1.
    if (selectCount_ <= 0) {
        if (QWidget* parent = sheetWindow()) {
            const QString message = localized("Please select at least one file type.");
            SheetWindowController::beginSheet(SheetWindowController::SheetActionType::determine, message,
                                              localized("OK"), QString(), parent, nullptr, nullptr);
            // Emitted only when a sheet was actually begun. A hidden window shows none and emits
            // nothing.
            emit sheetShown(message);
        }
        box->setState(RYTCheckBox::stateOn);
        store(key, true);
        // Counts a drifted value back to at least 1: from 0 it gives 1, and from -1 it gives
        // max(0, 1) = 1.
        selectCount_ = qMax(selectCount_ + 1, 1);
        save();
        return;
    }
    store(key, false);
    save();
}

void PreferenceViewController::videoAction()
{
    // Each box action pairs its box with its settings key: "video", "audio", "photo", "file" or
    // "other".
    fileTypeAction(ui_->video, QStringLiteral("video"));
}

void PreferenceViewController::audioAction()
{
    fileTypeAction(ui_->voice, QStringLiteral("audio"));
}

void PreferenceViewController::photoAction()
{
    fileTypeAction(ui_->photo, QStringLiteral("photo"));
}

void PreferenceViewController::fileAction()
{
    fileTypeAction(ui_->file, QStringLiteral("file"));
}

void PreferenceViewController::otherAction()
{
    fileTypeAction(ui_->other, QStringLiteral("other"));
}

// ---- similarity --------------------------------------------------------------

void PreferenceViewController::setUpSlider()
{
    // Range 20 to 100, a single step of 1 and a page step of 5. The stored threshold is set while
    // the signals are blocked, so loading never stores it back; QSlider clamps a stored value
    // outside the range, so 10 shows as 20.
    const QScopedValueRollback<bool> loading(loading_, true);
    ImageSlider* slider = ui_->slider;
    {
        const QSignalBlocker quiet(slider);
        slider->setOrientation(Qt::Horizontal);
        slider->setMaximum(100);
        slider->setMinimum(20);
        slider->setSingleStep(1);
        slider->setPageStep(5);
        slider->setValue(preferenceInfo()->threshold());
    }
    ui_->silmiarImageSliderLabel->setText(localized("Similarity Threshold"));
    setTextColor(ui_->silmiarImageSliderLabel, assetColor(QStringLiteral("PreferenceDefaultColor")));
    // The label is taken from the slider, so a clamped value is what it shows.
    ui_->silmiarImageSliderValueLabel->setText(QStringLiteral("%1%").arg(slider->value()));
    setTextColor(ui_->silmiarImageSliderValueLabel, assetColor(QStringLiteral("PreferenceDefaultColor")));
    // Registers this controller as the receiver of imageSliderValueDidChange(), which keeps the
    // percentage label current during a drag.
    slider->setImageSliderProtocol(this);
    slider->setImage(RYTImage::named(QStringLiteral("SliderImage")));
}

void PreferenceViewController::imageSliderValueDidChange()
{
    ui_->silmiarImageSliderValueLabel->setText(QStringLiteral("%1%").arg(ui_->slider->value()));
}

void PreferenceViewController::sliderReduceBtnAction()
{
    stepThreshold(-1);
}

void PreferenceViewController::sliderAddBtnAction()
{
    stepThreshold(1);
}

void PreferenceViewController::stepThreshold(int step)
{
    // The slider takes the value as from its own keys: its label follows
    // and its action stores it. At an end nothing changes and nothing is
    // stored, as there.
    ImageSlider* slider = ui_->slider;
    // At 100, +1 is bounded to 100. The value does not change, so valueChanged is not emitted and
    // nothing is stored.
    slider->setValue(qBound(slider->minimum(), slider->value() + step, slider->maximum()));
}

void PreferenceViewController::sliderClick()
{
    const PreferenceActionScope scope = beginAction();
    const int value = ui_->slider->value();
    // The threshold is stored as a string, so it differs in type from a number read for the same
    // key, and store() counts that as a change.
    store(QStringLiteral("threshold"), QString::number(value));
    save();
    std::printf("slider.value is %%d %d\n", value);
    std::fflush(stdout);
}

// ---- saving and messages -----------------------------------------------------

void PreferenceViewController::store(const QString& key, const QVariant& value)
{
    // A key counts as changed when it is new, when its value type differs, or when its value
    // differs. Storing "80" over "80" leaves unsaved_ as it was.
    PlistDict& dict = preferenceInfo()->dataDict();
    const QVariant old = dict.value(key);
    if (!dict.contains(key) || old.typeId() != value.typeId() || old != value) {
        unsaved_ = true;
    }
    dict.insert(key, value);
}

void PreferenceViewController::saveIfChanged()
{
    // Clicks, the end of editing and closing save only what changed, so a
    // file edited by hand meanwhile keeps its edits while the user merely
    // clicks around.
    if (unsaved_ || saveFailed_) {
        save();
    } else {
        // Nothing is written, but a size sheet requested during this action still shows.
        flushSizeSheet();
    }
}

void PreferenceViewController::save()
{
    // A size sheet of this action shows first, so a failure notice is what
    // stays on screen.
    flushSizeSheet();
    // The file is written on a worker: a long white list, or a disk that
    // takes its time to flush, never holds up the window.
    unsaved_ = false;
    preferenceInfo()->setPerenceInfoInBackground(this, [this](bool written) { saveFinished(written); });
}

void PreferenceViewController::saveFinished(bool written)
{
    // Only the first failure of a run shows the notice. Later failures stay quiet until a write
    // succeeds and clears saveFailed_.
    if (!written && !saveFailed_) {
        showNotice(localized("Your settings could not be saved to “%1”. They stay as you set them here and are "
                             "saved again with your next change.")
                       .arg(shownText(PerferenceInfo::settingsPath())));
    }
    saveFailed_ = !written;
}

QWidget* PreferenceViewController::sheetWindow() const
{
    // Null while the window is hidden, so no sheet is begun over a window that cannot be seen.
    QWidget* top = window();
    return top && top->isVisible() ? top : nullptr;
}

PreferenceActionScope PreferenceViewController::beginAction()
{
    // The scope shares actionDepth_ with any enclosing action and is handed the callback that
    // shows a pending size sheet.
    return PreferenceActionScope(actionDepth_, [this] { flushSizeSheet(); });
}

void PreferenceViewController::requestSizeSheet(SheetRule rule)
{
    // A request made while closing with unlessClosing is dropped. Other rules always mark the
    // sheet as pending.
    if (rule == SheetRule::unlessClosing && isClose_ == 1) {
        return;
    }
    // Several requests within one action show a single sheet.
    sheetPending_ = true;
}

void PreferenceViewController::flushSizeSheet()
{
    if (!sheetPending_) {
        return;
    }
    // Cleared before the sheet shows, so a flush from a nested call cannot show it twice.
    sheetPending_ = false;
    showSizeSheet();
}

void PreferenceViewController::showSizeSheet()
{
    QWidget* parent = sheetWindow();
    // With the window hidden, the pending sheet is discarded rather than kept.
    if (!parent) {
        return;
    }
    const QString message =
        localized("Maximum value must be greater than or equal to minimum value. Please enter again.");
    SheetWindowController::beginSheet(SheetWindowController::SheetActionType::determine, message, localized("OK"),
                                      QString(), parent, nullptr, nullptr);
    emit sheetShown(message);
}

void PreferenceViewController::showNotice(const QString& message)
{
    // While the window closes its own sheets would go with it.
    QWidget* parent = isClose_ == 1 ? ModalOverlay::applicationMainWindow() : sheetWindow();
    // Falls back to the main window whenever this window is hidden.
    if (!parent) {
        parent = ModalOverlay::applicationMainWindow();
    }
    if (parent) {
        SheetWindowController::beginSheet(SheetWindowController::SheetActionType::determine, message,
                                          localized("OK"), QString(), parent, nullptr, nullptr);
    }
    // Emitted even when no parent was found and nothing was shown.
    emit sheetShown(message);
}

// ---- clicks ------------------------------------------------------------------

void PreferenceViewController::clickHandler(QWidget* target, QEvent* event)
{
    // Only a left mouse press counts. Releases, moves and other buttons are ignored.
    if (!event || ZWEventMonitor::maskOf(event) != ZWEventMonitor::leftMouseDown) {
        return;
    }
    // Clicks into the two General size fields leave their editing alone.
    for (QLineEdit* field : {ui_->maxFileSize, ui_->minFileSize}) {
        if (target && field->isVisible() && (target == field || field->isAncestorOf(target))) {
            return;
        }
    }
    // The close button is the window manager's, outside this view: closing
    // is told apart by viewWillDisappear(), so a click is never a close.
    isClose_ = 0;
    // The same save sequence as a tab switch or a close, so any click anywhere stores the size
    // fields and saves what changed.
    const PreferenceActionScope scope = beginAction();
    oldSaveFileSize();
    similarImageSaveFileSize();
    saveIfChanged();
}
