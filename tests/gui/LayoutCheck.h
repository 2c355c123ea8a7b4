#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

// Checks of a laid-out window: what the user sees must neither overlap nor be cut off.

// The window's visible controls and panels with a name of their own (Qt's inner widgets, named
// qt_* or not at all, belong to their control).
inline QList<QWidget*> NamedVisibleWidgets(QWidget* window)
{
    QList<QWidget*> found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || !w->isVisibleTo(window) || !w->isVisible())
            continue;
        if (w == window || w->window() != window)
            continue;
        found.append(w);
    }
    return found;
}

inline QRect GlobalRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The part of a widget its parents let show (what a scrolling area's viewport clips away is
// not there to overlap anything).
inline QRect ShownRect(const QWidget* w)
{
    QRect shown = GlobalRect(w);
    for (const QWidget* p = w->parentWidget(); p && !w->isWindow(); p = p->isWindow() ? nullptr : p->parentWidget())
        shown &= GlobalRect(p);
    return shown;
}

// A scrolling area's viewport: what it holds may be larger than it, on purpose.
inline bool IsViewport(const QWidget* w)
{
    const auto* area = w ? qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w;
}

// Every pair of visible named widgets whose rectangles share a pixel, neither inside the other
// (a control within its panel is fine; a panel's border through a control is not).
inline QStringList Overlaps(QWidget* window)
{
    const QList<QWidget*> shown = NamedVisibleWidgets(window);
    QStringList pairs;
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            QWidget* a = shown[i];
            QWidget* b = shown[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            if (ShownRect(a).intersects(ShownRect(b)))
                pairs << QStringLiteral("%1 %2 and %3 %4 overlap")
                             .arg(a->objectName())
                             .arg(QStringLiteral("(%1,%2 %3x%4)").arg(GlobalRect(a).x()).arg(GlobalRect(a).y()).arg(a->width()).arg(a->height()))
                             .arg(b->objectName())
                             .arg(QStringLiteral("(%1,%2 %3x%4)").arg(GlobalRect(b).x()).arg(GlobalRect(b).y()).arg(b->width()).arg(b->height()));
        }
    return pairs;
}

// Every visible label (but those that wrap or elide), check box, button and group box whose text
// needs more room than it has;
// and every named widget that sticks out of its parent.
inline QStringList ClippedTexts(QWidget* window)
{
    QStringList clipped;
    for (QWidget* w : NamedVisibleWidgets(window)) {
        QSize needed;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Wrapped labels take their height for their width; eliding ones cut a long text short
            // with "…" on purpose, the whole in their tooltip.
            if (label->wordWrap() || label->property("elides").toBool())
                continue;
            needed = label->sizeHint();
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            needed = button->sizeHint();
            text = button->text();
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            needed = group->minimumSizeHint();
            text = group->title();
        }
        if (needed.isValid() && (needed.width() > w->width() || needed.height() > w->height()))
            clipped << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                           .arg(w->objectName(), text)
                           .arg(needed.width())
                           .arg(needed.height())
                           .arg(w->width())
                           .arg(w->height());
        if (QWidget* parent = w->parentWidget(); parent && !IsViewport(parent) && !parent->rect().contains(w->geometry()))
            clipped << QStringLiteral("%1 sticks out of %2").arg(w->objectName(), parent->objectName());
    }
    return clipped;
}
