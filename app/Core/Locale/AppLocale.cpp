/*
 * Passes a stored locale to Translation, keeping at most its first two underscore-separated parts,
 * and reads the current one back.
 */
#include "Core/Locale/AppLocale.h"

#include "Core/Locale/Messages.h"
#include "toolkit/Translation.h"

#include <QStringList>

void AppLocale::set(const QString& stored) {
    const QString text = stored.isEmpty() ? Messages::fallbackLocale() : stored;
    const QStringList parts = text.split(u'_');
    // "sr_Latn_RS" becomes "sr_Latn"; "en" stays "en".
    Translation::instance().setLocale(parts.size() > 1 ? parts.at(0) + u'_' + parts.at(1)
                                                       : parts.at(0));
}

QString AppLocale::name() {
    return Translation::instance().locale();
}
