#include "dialogs/ABOUT.h"

#include "version.h"

#include "dialogs/MessageDlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

QString AboutVersionText()
{
    return QStringLiteral("Ver " BORVANE_VERSION);
}

QStringList AboutMemoLines()
{
    const QString ideographic(QChar(0x3000));
    return {
        QStringLiteral("概要"),
        QStringLiteral("・ＤＸＦの円要素から、円の中心位置を抽出します") + QChar(11),
        QStringLiteral("・テキスト、エクセル、ＮＣデータを作成します"),
        QString(),
        QString(),
        QString(),
        QStringLiteral("公開・改定") + ideographic,
        ideographic + ideographic + QStringLiteral("Ver1.0") + ideographic + QStringLiteral("2020.04") +
            QStringLiteral("   初期バージョン、テキスト、エクセルデータ生"),
        QStringLiteral("成 "),
        ideographic + ideographic + QStringLiteral("Ver2.0") + ideographic + QStringLiteral("2020.04.30") +
            QStringLiteral("  テンプレートＮＣデータ生成を追加"),
    };
}

QString TemplatePlaceLine(const TemplateLocation& templates)
{
    QString place;
    switch (templates.place) {
    case TemplatePlace::BesideProgram: place = QStringLiteral("プログラムと同じフォルダ"); break;
    case TemplatePlace::UserFolder: place = QStringLiteral("ユーザーのフォルダ"); break;
    case TemplatePlace::InstalledDefaults: place = QStringLiteral("インストール時の既定"); break;
    }
    return QStringLiteral("テンプレート: %1 (%2)").arg(place, templates.dir);
}

namespace {
// A drilled plate: the product's picture, drawn rather than shipped as a bitmap.
QPixmap PlatePicture(int width, int height, bool small)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(0, 0, width, height).adjusted(4, 4, -4, -4);
    p.setPen(QPen(QColor(60, 70, 90), small ? 1.5 : 2.5));
    p.setBrush(QColor(190, 200, 214));
    p.drawRoundedRect(plate, 6, 6);
    p.setBrush(Qt::white);
    const int columns = small ? 2 : 3;
    const int rows = small ? 2 : 3;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double cx = plate.left() + plate.width() * (c + 0.5) / columns;
            const double cy = plate.top() + plate.height() * (r + 0.5) / rows;
            const double radius = std::min(plate.width() / columns, plate.height() / rows) * (0.16 + 0.06 * ((r + c) % 3));
            p.drawEllipse(QPointF(cx, cy), radius, radius);
            if (!small) {
                p.drawLine(QPointF(cx - radius * 1.4, cy), QPointF(cx + radius * 1.4, cy));
                p.drawLine(QPointF(cx, cy - radius * 1.4), QPointF(cx, cy + radius * 1.4));
            }
        }
    return pixmap;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int pixelSize = 0, bool boldItalic = false)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    if (pixelSize > 0 || boldItalic) {
        QFont f = label->font();
        if (pixelSize > 0)
            f.setPixelSize(pixelSize);
        f.setBold(boldItalic);
        f.setItalic(boldItalic);
        label->setFont(f);
    }
    return label;
}
} // namespace

TqAboutBox::TqAboutBox(QWidget* owner, const TemplateLocation& templates) : QDialog(owner, DialogWindowFlags())
{
    setObjectName(QStringLiteral("qAboutBox"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);
    QFont panelFont = panel->font();
    panelFont.setPixelSize(17);
    panel->setFont(panelFont);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    Image1 = MakeLabel(panel, "Image1", QString());
    Image1->setPixmap(PlatePicture(200, 200, false));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);

    auto* productName = MakeLabel(panel, "ProductName", QStringLiteral("製品名: "));
    auto* productLabel = MakeLabel(panel, "Label1", QStringLiteral("Borvane"), 13, true);
    auto* versionCaption = MakeLabel(panel, "Version", QStringLiteral("バージョン"));
    Image2 = MakeLabel(panel, "Image2", QString());
    Image2->setPixmap(PlatePicture(48, 48, true));
    auto* versionLabel = MakeLabel(panel, "Label2", AboutVersionText(), 17, true);

    OKButton = new QPushButton(QStringLiteral("OK"), panel);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setMinimumHeight(OKButton->sizeHint().height() * 2);
    OKButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] { done(1); });

    auto* notice = MakeLabel(panel, "lblNotice", BorvaneMaker::Notice, 13);
    auto* maker = MakeLabel(panel, "Label3", BorvaneMaker::Name, 13);
    StaticText1 = MakeLabel(panel, "StaticText1", BorvaneMaker::GuideLink, 13);
    QFont linkFont = StaticText1->font();
    linkFont.setUnderline(true);
    StaticText1->setFont(linkFont);
    StaticText1->setCursor(Qt::PointingHandCursor);
    StaticText1->installEventFilter(this);

    Memo = new QPlainTextEdit(panel);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont memoFont = Memo->font();
    memoFont.setPixelSize(13);
    Memo->setFont(memoFont);
    QStringList lines = AboutMemoLines();
    if (!templates.dir.isEmpty())
        lines << TemplatePlaceLine(templates);
    // The description's vertical tab is a line break on screen, not a box glyph.
    Memo->setPlainText(lines.join(QLatin1Char('\n')).replace(QChar(11), QLatin1Char('\n')));
    Memo->setReadOnly(true);
    // A file dropped here is no text for the description.
    Memo->setAcceptDrops(false);
    setAcceptDrops(false);
    // Every line of the description without a horizontal scroll, ten lines high.
    const QFontMetrics memoMetrics(memoFont);
    int widest = 0;
    for (const QString& line : Memo->toPlainText().split(QLatin1Char('\n')))
        widest = std::max(widest, memoMetrics.horizontalAdvance(line));
    Memo->setMinimumSize(widest + 2 * Memo->frameWidth() + Memo->verticalScrollBar()->sizeHint().width() + 12,
                         memoMetrics.lineSpacing() * 10);

    // Right of the picture: the name, the version with its small picture, and OK.
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(versionCaption);
    versionRow->addWidget(versionLabel);
    versionRow->addStretch(1);
    versionRow->addWidget(Image2);
    auto* right = new QVBoxLayout;
    right->addWidget(productName);
    right->addWidget(productLabel);
    right->addLayout(versionRow);
    right->addWidget(OKButton, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addLayout(right, 1);
    // Below: the guide's link left, the maker right.
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(StaticText1);
    linkRow->addStretch(1);
    linkRow->addWidget(notice);
    linkRow->addWidget(maker);
    auto* column = new QVBoxLayout(panel);
    column->addLayout(top);
    column->addLayout(linkRow);
    column->addWidget(Memo, 1);

    OKButton->setFocus();
}

TqAboutBox::~TqAboutBox() = default;

void TqAboutBox::StaticText1Click()
{
    if (OpenGuide)
        OpenGuide();
}

bool TqAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == Image1 || watched == StaticText1) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        StaticText1Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TqAboutBox::FormActivate()
{
    move(baseLeft + 50, baseTop + 50);
}

void TqAboutBox::showEvent(QShowEvent* event)
{
    if (!m_activated) {
        m_activated = true;
        FormActivate();
    }
    QDialog::showEvent(event);
}

void ShowAboutBox(QWidget* owner, int top, int left, const TemplateLocation& templates,
                  std::function<void()> openGuide)
{
    TqAboutBox box(owner, templates);
    box.OpenGuide = std::move(openGuide);
    box.baseTop = top;
    box.baseLeft = left;
    box.exec();
}
