#include "dialogs/ABOUT.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

TqAboutBox* qAboutBox = nullptr;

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

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry, int pixelSize = 0,
                  bool boldItalic = false)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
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

TqAboutBox::TqAboutBox(QWidget* owner, const TemplateLocation& templates) : QDialog(owner)
{
    setObjectName(QStringLiteral("qAboutBox"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);
    setFixedSize(426, 505);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(-2, 0, 424, 504);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);
    QFont panelFont = panel->font();
    panelFont.setPixelSize(17);
    panel->setFont(panelFont);

    Image1 = MakeLabel(panel, "Image1", QString(), QRect(10, 10, 221, 239));
    Image1->setPixmap(PlatePicture(200, 200, false));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);

    MakeLabel(panel, "ProductName", QStringLiteral("製品名: "), QRect(248, 20, 56, 20));
    MakeLabel(panel, "Label1", QStringLiteral("Borvane"), QRect(248, 48, 136, 16), 13, true);
    MakeLabel(panel, "Version", QStringLiteral("バージョン"), QRect(267, 88, 60, 20));
    Image2 = MakeLabel(panel, "Image2", QString(), QRect(355, 88, 52, 55));
    Image2->setPixmap(PlatePicture(48, 48, true));
    MakeLabel(panel, "Label2", QStringLiteral("Ver 2.0"), QRect(280, 108, 68, 20), 17, true);

    OKButton = new QPushButton(QStringLiteral("OK"), panel);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(238, 176, 170, 72);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] { done(1); });

    MakeLabel(panel, "lblNotice", BorvaneMaker::Notice, QRect(238, 256, 75, 16), 13);
    MakeLabel(panel, "Label3", BorvaneMaker::Name, QRect(321, 256, 87, 16), 13);
    StaticText1 = MakeLabel(panel, "StaticText1", BorvaneMaker::WebAddress, QRect(21, 255, 174, 24), 13);
    StaticText1->setCursor(Qt::PointingHandCursor);
    StaticText1->installEventFilter(this);

    // The designed widths were measured in a narrower font: a text is never cut off.
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->pixmap().isNull())
            label->resize(std::max(label->width(), label->sizeHint().width()), label->height());

    Memo = new QPlainTextEdit(panel);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setGeometry(10, 279, 398, 210);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont memoFont = Memo->font();
    memoFont.setPixelSize(13);
    Memo->setFont(memoFont);
    QStringList lines = AboutMemoLines();
    if (!templates.dir.isEmpty())
        lines << TemplatePlaceLine(templates);
    Memo->setPlainText(lines.join(QLatin1Char('\n')));

    OKButton->setFocus();
}

TqAboutBox::~TqAboutBox() = default;

void TqAboutBox::StaticText1Click()
{
    QDesktopServices::openUrl(QUrl(BorvaneMaker::WebAddress)); // nothing to report when it fails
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

void ShowAboutBox(QWidget* owner, int top, int left, const TemplateLocation& templates)
{
    TqAboutBox box(owner, templates);
    TqAboutBox* const outer = qAboutBox;
    qAboutBox = &box;
    box.baseTop = top;
    box.baseLeft = left;
    box.exec();
    qAboutBox = outer;
}
