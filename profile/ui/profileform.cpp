/*
 * Builds the profile window: a toolbar, a table view over TProfileModel, and a fixed-height legend
 * of the error and status letters, stacked with no margins. The table reads the borrowed list
 * through the model, and RefreshTree must run after the list changes so the model takes the row
 * count again. The save button calls the injected save function, the chart button opens a modal
 * TChartForm over the same list and end time, and the export and print buttons pass the list to
 * the exportactions functions with FExportHooks, which the chart window gets as well. Icons are
 * painted here at 24 by 24 pixels, except that the print icon prefers the theme's.
 */
#include "profile/ui/profileform.h"

#include "profile/profiletable.h"
#include "profile/profiletexts.h"
#include "profile/ui/chartform.h"
#include "profile/ui/profilemodel.h"
#include "device/ui/columnfit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

const QString Caption = QStringLiteral("Profil");
const QString SaveHint = QStringLiteral("Zapisz do pliku...");
const QString ChartHint = QStringLiteral("Wykres...");
using ProfileTexts::ErrorsCaption;
using ProfileTexts::PowersInfo;
using ProfileTexts::StatusCaption;

constexpr int ClientWidth = 945;
constexpr int ClientHeight = 442;
constexpr int LegendHeight = 145;
constexpr int LegendFontPoints = 8;
constexpr QSize ButtonSize(31, 30);
constexpr QSize ImageSize(24, 24);
constexpr int StatusRows = 7; // bits 0..6 in the first column, 7..13 in the second

// Rows without the focus frame around the current cell.
class TNoFocusDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        // Only the focus flag is cleared, so a selected row keeps its highlight without the frame
        // around one cell.
        opt.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, opt, index);
    }
};

// Blue and red polylines over black axes, painted again on each call; serves as both the window
// icon and the chart button's icon.
QIcon chartIcon()
{
    QPixmap pixmap(ImageSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(3, 2, 3, 21);
    p.drawLine(3, 21, 22, 21);
    p.setPen(QPen(QColor(0, 0, 255), 2));
    const QPointF blue[] = {{4, 17}, {9, 10}, {13, 14}, {17, 6}, {21, 9}};
    p.drawPolyline(blue, 5);
    p.setPen(QPen(QColor(255, 0, 0), 2));
    const QPointF red[] = {{4, 19}, {9, 16}, {13, 18}, {17, 13}, {21, 15}};
    p.drawPolyline(red, 5);
    return QIcon(pixmap);
}

// A word on a coloured label: the exports' pictures.
QIcon labelIcon(const QString &text, const QColor &color)
{
    QPixmap pixmap(ImageSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color.darker(140), 1));
    p.setBrush(color);
    p.drawRoundedRect(QRectF(1.5, 4.5, 21, 15), 2, 2);
    QFont font = p.font();
    // A text of several letters such as "CSV" gets 8 pixels so that it fits the 21-pixel label. A
    // single letter such as "X" gets 12 pixels.
    font.setPixelSize(text.size() > 1 ? 8 : 12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(1, 4, 22, 16), Qt::AlignCenter, text);
    return QIcon(pixmap);
}

QIcon printIcon()
{
    // The platform theme's printer icon is used when it has one. Otherwise a printer is drawn from
    // three rectangles.
    const QIcon themed = QIcon::fromTheme(QStringLiteral("document-print"));
    if (!themed.isNull())
        return themed;
    QPixmap pixmap(ImageSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(6, 2, 12, 8);
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(2, 9, 20, 9);
    p.setBrush(Qt::white);
    p.drawRect(6, 15, 12, 7);
    return QIcon(pixmap);
}

} // namespace

TProfileForm::TProfileForm(QWidget *owner, const QList<TProfile> &profile, const QDateTime &lastProfileDT,
                           TGetFileNameAndSaveProfile getFileNameAndSaveProfile)
    : QDialog(owner), Profile(profile), LastProfileDT(lastProfileDT),
      GetFileNameAndSaveProfile(std::move(getFileNameAndSaveProfile))
{
    setObjectName(QStringLiteral("ProfileForm"));
    setWindowTitle(Caption);
    setWindowIcon(chartIcon());
    // An initial size only; the user can still resize the window.
    resize(ClientWidth, ClientHeight);

    BuildToolBar();
    BuildTable();
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(tlbProfile);
    // Stretch 1 gives the table all spare height, while the toolbar and the fixed-height legend
    // keep their own heights.
    main->addWidget(vstProfile, 1);
    main->addWidget(BuildLegend());
}

void TProfileForm::BuildToolBar()
{
    // Created without a parent; adding it to the layout on the form reparents it.
    tlbProfile = new QToolBar;
    tlbProfile->setObjectName(QStringLiteral("tlbProfile"));
    tlbProfile->setIconSize(ImageSize);
    // Each button auto-raises, so it shows a frame only under the mouse. Each keeps a fixed 31 by
    // 30 size around its 24-pixel icon.
    auto addButton = [this](const QString &name, const QIcon &icon, const QString &hint) {
        auto *button = new QToolButton;
        button->setObjectName(name);
        button->setIcon(icon);
        button->setIconSize(ImageSize);
        button->setFixedSize(ButtonSize);
        button->setToolTip(hint);
        button->setAutoRaise(true);
        tlbProfile->addWidget(button);
        return button;
    };
    tlbtnSaveProfile =
        addButton(QStringLiteral("tlbtnSaveProfile"), style()->standardIcon(QStyle::SP_DialogSaveButton), SaveHint);
    tlbtnChart = addButton(QStringLiteral("tlbtnChart"), chartIcon(), ChartHint);
    tlbProfile->addSeparator();
    tlbtnExportXlsx = addButton(QStringLiteral("tlbtnExportXlsx"), labelIcon(QStringLiteral("X"), QColor(16, 124, 65)),
                                ExportText::ExportXlsx);
    tlbtnExportCsv = addButton(QStringLiteral("tlbtnExportCsv"), labelIcon(QStringLiteral("CSV"), QColor(70, 90, 120)),
                               ExportText::ExportCsv);
    tlbtnPrint = addButton(QStringLiteral("tlbtnPrint"), printIcon(), ExportText::Print);
    // The clicked signal's bool argument is dropped, since the slots take none.
    connect(tlbtnSaveProfile, &QToolButton::clicked, this, &TProfileForm::tlbtnSaveProfileClick);
    connect(tlbtnChart, &QToolButton::clicked, this, &TProfileForm::tlbtnChartClick);
    connect(tlbtnExportXlsx, &QToolButton::clicked, this, &TProfileForm::tlbtnExportXlsxClick);
    connect(tlbtnExportCsv, &QToolButton::clicked, this, &TProfileForm::tlbtnExportCsvClick);
    connect(tlbtnPrint, &QToolButton::clicked, this, &TProfileForm::tlbtnPrintClick);
}

void TProfileForm::BuildTable()
{
    // Parented to the form, not the view. The model takes the row count from the list when it is
    // built.
    FModel = new TProfileModel(Profile, this);
    vstProfile = new QTableView;
    vstProfile->setObjectName(QStringLiteral("vstProfile"));
    // Uniform rows, set before the model arrives: the view then needs nothing
    // per row, however many there are.
    QHeaderView *rows = vstProfile->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font's height plus 4 pixels, the same for every row.
    rows->setDefaultSectionSize(vstProfile->fontMetrics().height() + 4);
    vstProfile->setModel(FModel);
    // The view is the delegate's parent and so owns it.
    vstProfile->setItemDelegate(new TNoFocusDelegate(vstProfile));
    vstProfile->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstProfile->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstProfile->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstProfile->setShowGrid(true);
    vstProfile->setSortingEnabled(false);
    vstProfile->setWordWrap(false);

    QHeaderView *header = vstProfile->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsMovable(true);
    header->setSectionsClickable(false); // a click neither sorts nor selects a column
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // The written widths as the least; wider where a title or the widest
    // text a column can show needs more in the font in use.
    const QList<TProfileColumn> &columns = ProfileColumns();
    // Columns are set by their position in ProfileColumns, the same list the model's headers read,
    // so column c here and the model's column c are the same field.
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].width > 0)
            vstProfile->setColumnWidth(c, columns[c].width);
        FitColumnWidth(vstProfile, c, columns[c].width, ProfileColumnSamples(c));
    }
}

QWidget *TProfileForm::BuildLegend()
{
    auto *pnlLegend = new QWidget;
    pnlLegend->setObjectName(QStringLiteral("pnlLegend"));
    // Fixed, so any extra window height goes to the table rather than the legend.
    pnlLegend->setFixedHeight(LegendHeight);
    // Twenty legend lines in 145 pixels: the small dialog font.
    QFont small = pnlLegend->font();
    small.setPointSize(LegendFontPoints);
    pnlLegend->setFont(small);

    auto *gbErrors = new QGroupBox(ErrorsCaption);
    gbErrors->setObjectName(QStringLiteral("gbErrors"));
    auto *errors = new QVBoxLayout(gbErrors);
    errors->setSpacing(0);
    for (const QString &text : ProfileTexts::ErrorLegends)
        errors->addWidget(new QLabel(text));
    // The stretch keeps the error lines packed at the top when the box is taller than its text.
    errors->addStretch();

    auto *gbStatus = new QGroupBox(StatusCaption);
    gbStatus->setObjectName(QStringLiteral("gbStatus"));
    auto *status = new QGridLayout(gbStatus);
    status->setVerticalSpacing(0);
    // Bit b goes to row b % 7 and column b / 7. For example, bit 9 lands in row 2 of the second
    // column.
    for (int bit = 0; bit < ProfileTexts::StatusLegends.size(); ++bit)
        status->addWidget(new QLabel(ProfileTexts::StatusLegends[bit]), bit % StatusRows, bit / StatusRows);

    auto *lblPowersInfo = new QLabel(PowersInfo);
    lblPowersInfo->setObjectName(QStringLiteral("lblPowersInfo"));
    // A bold copy of the small font, so the note stays at the legend's size.
    QFont bold = small;
    bold.setBold(true);
    lblPowersInfo->setFont(bold);
    QPalette pal = lblPowersInfo->palette();
    // Red through the palette's WindowText role, which QLabel paints its text with.
    pal.setColor(QPalette::WindowText, Qt::red);
    lblPowersInfo->setPalette(pal);
    lblPowersInfo->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblPowersInfo->setWordWrap(true);

    auto *layout = new QHBoxLayout(pnlLegend);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->addWidget(gbErrors);
    layout->addWidget(gbStatus);
    // The stretch pushes the powers note to the right edge, away from the two boxes.
    layout->addStretch();
    layout->addWidget(lblPowersInfo);
    return pnlLegend;
}

void TProfileForm::RefreshTree()
{
    // The model caches its row count, so this reset is how the view learns of a changed list. It
    // also redraws every row and clears the selection.
    FModel->Refresh();
}

void TProfileForm::tlbtnSaveProfileClick()
{
    // Without a save function the button does nothing.
    if (GetFileNameAndSaveProfile)
        GetFileNameAndSaveProfile();
}

void TProfileForm::tlbtnChartClick()
{
    // A stack object run modally by exec, so it is destroyed on close, and each click builds the
    // chart's points afresh from the list as it is then.
    TChartForm chart(this, Profile, LastProfileDT);
    // Copied on each click, so hooks set on this form later also reach the next chart.
    chart.setExportHooks(FExportHooks);
    chart.exec();
}

void TProfileForm::tlbtnExportXlsxClick()
{
    ExportProfileXlsxAs(this, Profile, FExportHooks);
}

void TProfileForm::tlbtnExportCsvClick()
{
    ExportProfileCsvAs(this, Profile, FExportHooks);
}

void TProfileForm::tlbtnPrintClick()
{
    PrintProfileTableWith(this, Profile, FExportHooks);
}
