#include "common/entity/HighlightRuns.h"

HighlightRuns HighlightRuns::parse(const QString& text) {
    HighlightRuns result;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(openTag, pos);
        const qsizetype close = text.indexOf(closeTag, pos);
        if (open < 0 && close < 0) {
            result.append(text.mid(pos), false);
            break;
        }
        // A closing tag that comes first closes nothing.
        if (open < 0 || (close >= 0 && close < open)) {
            result.append(text.mid(pos, close - pos), false);
            pos = close + closeTag.size();
            continue;
        }
        result.append(text.mid(pos, open - pos), false);
        const qsizetype start = open + openTag.size();
        const qsizetype end = text.indexOf(closeTag, start);
        if (end < 0) {
            // Never closed: the rest is plain, less any further opening tags.
            result.append(QString(text.mid(start)).remove(openTag), false);
            break;
        }
        // Opening tags inside a run are taken out like every other tag.
        result.append(QString(text.mid(start, end - start)).remove(openTag), true);
        pos = end + closeTag.size();
    }
    return result;
}

void HighlightRuns::append(const QString& text, bool highlighted) {
    if (text.isEmpty()) return;
    m_plain += text;
    if (!m_runs.isEmpty() && m_runs.last().highlighted == highlighted)
        m_runs.last().text += text;
    else
        m_runs.append({text, highlighted});
}
