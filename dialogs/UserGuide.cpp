#include "dialogs/UserGuide.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

QStringList UserGuideCandidates(const QString& exeDir)
{
    const QDir dir(exeDir);
    QStringList candidates;
    // The Japanese guide is the main text; the English one stands in where it is missing.
    for (const QString& base : {QStringLiteral("docs/guide/"), QStringLiteral("../share/borvane/docs/guide/")})
        for (const QString& name : {QStringLiteral("ja.html"), QStringLiteral("en.html")})
            candidates.append(QDir::cleanPath(dir.filePath(base + name)));
    return candidates;
}

QString FindUserGuide(const QString& exeDir)
{
    for (const QString& path : UserGuideCandidates(exeDir))
        if (QFileInfo(path).isFile())
            return path;
    return QString();
}

UserGuideWindow::UserGuideWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("UserGuideWindow"));
    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("txtGuide"));
    browser->setOpenExternalLinks(true); // a web link goes to the desktop; the guide's own stay here
    const auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* back = button("btnGuideBack", QStringLiteral("戻る"));
    QPushButton* home = button("btnGuideHome", QStringLiteral("目次"));
    QPushButton* close = button("btnGuideClose", QStringLiteral("閉じる"));
    back->setEnabled(false);
    connect(browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(back, &QPushButton::clicked, browser, &QTextBrowser::backward);
    connect(home, &QPushButton::clicked, browser, &QTextBrowser::home);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(home);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser, 1);
    layout->addLayout(buttons);
    // About 44 characters of the guide a line, as tall as the screen allows.
    const int line = fontMetrics().height();
    const QSize room = screen()->availableGeometry().size() - QSize(16, line * 3);
    resize(QSize(line * 44, line * 40).boundedTo(room));
}

void UserGuideWindow::Show(const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    if (browser->source() != url)
        browser->setSource(url);
    show();
    raise();
    activateWindow();
}
