/*
 * Sends the option's name after its last dot, lower-cased; Default sends empty.
 */
#include "pages/SearchScreen/SearchScreenData/SortByExtension.h"

QString SortByExtension::toShortString(SortBy sortBy) {
    if (sortBy == SortBy::Default) return {};
    const QString text = Constants::toString(sortBy);
    return text.mid(text.lastIndexOf(u'.') + 1).toLower();
}
