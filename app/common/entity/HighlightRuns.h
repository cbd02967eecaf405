#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>

// A name in which the service marks matched words with its highlight tags, split once into
// runs of plain text. Nothing in the name is ever read as markup: only the two exact tags are
// taken out, every other character stays as it came.
class HighlightRuns {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString plain READ plain CONSTANT)
public:
    struct Run {
        QString text;
        bool highlighted = false;
        bool operator==(const Run&) const = default;
    };

    static inline const QString openTag = QStringLiteral("<span class=\"highlighted\">");
    static inline const QString closeTag = QStringLiteral("</span>");

    HighlightRuns() = default;
    // Every tag is removed; the characters between an opening tag and the next closing tag are
    // highlighted. A closing tag without an opening one, and an opening tag that is never
    // closed, highlight nothing.
    static HighlightRuns parse(const QString& text);

    // The name without its tags.
    const QString& plain() const { return m_plain; }
    const QList<Run>& runs() const { return m_runs; }

    bool operator==(const HighlightRuns&) const = default;

private:
    void append(const QString& text, bool highlighted);

    QString m_plain;
    QList<Run> m_runs;
};
