#include "common/style/AppFonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>

namespace {
constexpr auto iconFontFile = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";
}

void AppFonts::install() {
    // fontconfig usually lists it already; loading the file keeps a stale cache harmless.
    if (QFile::exists(QString::fromLatin1(iconFontFile)))
        QFontDatabase::addApplicationFont(QString::fromLatin1(iconFontFile));
    QFont::insertSubstitution(QStringLiteral("Montserrat-Bold"), QStringLiteral("DejaVu Sans"));
}
